# The application icon of both programs' bundles, drawn once as a vector source.
set(VELOQUIN_APP_ICON "${CMAKE_CURRENT_LIST_DIR}/bundle/icon.svg")

# Every bundle's CFBundleVersion. macOS compares it as a number to tell builds of the same version
# apart, so it is a plain positive integer, raised for each build handed out.
set(VELOQUIN_BUILD_NUMBER 1 CACHE STRING
    "The bundles' build number (CFBundleVersion): a positive integer")
if(NOT VELOQUIN_BUILD_NUMBER MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "VELOQUIN_BUILD_NUMBER must be a positive integer (1, 2, 3, ...) without "
                      "leading zeros: it becomes the bundles' CFBundleVersion. "
                      "It is \"${VELOQUIN_BUILD_NUMBER}\".")
endif()

# Finds `program` into the cache variable `var`; a configure error naming where it comes from
# otherwise, so that no bundle is ever made without its icon.
function(veloquin_require_program var program from)
  find_program(${var} ${program})
  if(NOT ${var})
    message(FATAL_ERROR "${program} not found. The application bundles' icon is made with it at "
                        "build time; install ${from}.")
  endif()
endfunction()

# Renders the SVG `svg` at build time into `${CMAKE_CURRENT_BINARY_DIR}/<target>.icon/AppIcon.icns`
# and sets `out_var` to that path. On macOS the PNGs form an .iconset for iconutil; elsewhere
# png2icns packs them (48 px stands in for the 64 px that its format has no type for).
function(veloquin_render_icns target svg out_var)
  veloquin_require_program(VELOQUIN_RSVG_CONVERT rsvg-convert
    "librsvg's rsvg-convert (Debian: apt-get install librsvg2-bin; macOS: brew install librsvg)")
  set(work "${CMAKE_CURRENT_BINARY_DIR}/${target}.icon")
  set(icns "${work}/AppIcon.icns")
  if(APPLE)
    veloquin_require_program(VELOQUIN_ICONUTIL iconutil
      "Xcode's command-line tools (xcode-select --install)")
    set(pngs "${work}/AppIcon.iconset")
    # An .iconset holds each size at 1x and 2x under names iconutil knows.
    set(renders 16:icon_16x16 32:icon_16x16@2x 32:icon_32x32 64:icon_32x32@2x
                128:icon_128x128 256:icon_128x128@2x 256:icon_256x256 512:icon_256x256@2x
                512:icon_512x512 1024:icon_512x512@2x)
    set(pack "${VELOQUIN_ICONUTIL}" -c icns -o "${icns}" "${pngs}")
  else()
    veloquin_require_program(VELOQUIN_PNG2ICNS png2icns "icnsutils (apt-get install icnsutils)")
    set(pngs "${work}/png")
    set(renders 16:icon_16 32:icon_32 48:icon_48 128:icon_128 256:icon_256 512:icon_512
                1024:icon_1024)
    set(pack "${VELOQUIN_PNG2ICNS}" "${icns}")
  endif()
  set(commands COMMAND ${CMAKE_COMMAND} -E make_directory "${pngs}")
  foreach(render ${renders})
    string(REPLACE ":" ";" render "${render}")
    list(GET render 0 size)
    list(GET render 1 name)
    list(APPEND commands COMMAND "${VELOQUIN_RSVG_CONVERT}" --width ${size} --height ${size}
                                 --output "${pngs}/${name}.png" "${svg}")
    if(NOT APPLE)
      list(APPEND pack "${pngs}/${name}.png")
    endif()
  endforeach()
  add_custom_command(OUTPUT "${icns}"
    ${commands}
    COMMAND ${pack}
    # Made again when the recipe here changes, not only the drawing.
    DEPENDS "${svg}" "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
    COMMENT "Making the icon of ${target}.app"
    VERBATIM)
  set(${out_var} "${icns}" PARENT_SCOPE)
endfunction()

# Lays a program out as an application bundle: NAME.app/Contents/MacOS/NAME, Contents/Info.plist
# from INFO_PLIST (configured), and each of RESOURCES copied to Contents/Resources; a resource in
# a folder named like `zh-Hans.lproj` goes into that folder of Contents/Resources. With ICON (an
# SVG), the bundle also carries it as Contents/Resources/AppIcon.icns, which the Info.plist names
# as @VELOQUIN_ICON_FILE@. The Info.plist's CFBundleVersion is @VELOQUIN_BUILD_NUMBER@.
function(veloquin_app_bundle target)
  cmake_parse_arguments(ARG "" "INFO_PLIST;BUNDLE_DIR;ICON" "RESOURCES" ${ARGN})
  if(NOT ARG_BUNDLE_DIR)
    set(ARG_BUNDLE_DIR "${CMAKE_BINARY_DIR}")
  endif()
  set(VELOQUIN_EXECUTABLE ${target})
  set(resources ${ARG_RESOURCES})
  if(ARG_ICON)
    veloquin_render_icns(${target} "${ARG_ICON}" icns)
    list(APPEND resources "${icns}")
    get_filename_component(VELOQUIN_ICON_FILE "${icns}" NAME)
  endif()

  if(APPLE)
    # A real bundle, laid out by CMake (or Xcode) itself. Its Info.plist is configured here
    # first, from the same template as elsewhere. Hardened runtime, no App Sandbox: no
    # entitlements at all. Xcode signs to run locally; a vendor signs with a Developer ID
    # afterwards (README, "Signing and notarising").
    set(info_plist "${CMAKE_CURRENT_BINARY_DIR}/${target}-Info.plist")
    configure_file(${ARG_INFO_PLIST} "${info_plist}" @ONLY)
    foreach(resource ${resources})
      veloquin_resource_folder("${resource}" folder)
      target_sources(${target} PRIVATE "${resource}")
      set_source_files_properties("${resource}" PROPERTIES MACOSX_PACKAGE_LOCATION "${folder}")
    endforeach()
    set_target_properties(${target} PROPERTIES
      MACOSX_BUNDLE TRUE
      MACOSX_BUNDLE_INFO_PLIST "${info_plist}"
      RUNTIME_OUTPUT_DIRECTORY "${ARG_BUNDLE_DIR}"
      XCODE_ATTRIBUTE_ENABLE_HARDENED_RUNTIME YES
      XCODE_ATTRIBUTE_CODE_SIGN_IDENTITY "-")
    return()
  endif()

  set(contents "${ARG_BUNDLE_DIR}/${target}.app/Contents")
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${contents}/MacOS")
  configure_file(${ARG_INFO_PLIST} "${contents}/Info.plist" @ONLY)
  # Each copy is a step of its own with the source as its input, so a changed resource is
  # copied again on the next build even when the program itself is not relinked.
  foreach(resource ${resources})
    veloquin_resource_folder("${resource}" folder)
    get_filename_component(name "${resource}" NAME)
    set(copy "${contents}/${folder}/${name}")
    add_custom_command(OUTPUT "${copy}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${contents}/${folder}"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${resource}" "${copy}"
      DEPENDS "${resource}"
      VERBATIM)
    target_sources(${target} PRIVATE "${copy}")
  endforeach()
endfunction()

# The folder under Contents that holds `resource`: Resources, or Resources/X.lproj when the
# resource lies in a folder named X.lproj.
function(veloquin_resource_folder resource out_var)
  get_filename_component(parent "${resource}" DIRECTORY)
  get_filename_component(parent "${parent}" NAME)
  if(parent MATCHES "\\.lproj$")
    set(${out_var} "Resources/${parent}" PARENT_SCOPE)
  else()
    set(${out_var} "Resources" PARENT_SCOPE)
  endif()
endfunction()
