# The application icon of both programs' bundles: the images of an .iconset, rendered from the
# drawing bundle/icon.svg and kept in the tree (tools/icon.sh renders them and checks them against
# the drawing), so that no build needs a renderer.
set(VELOQUIN_APP_ICON "${CMAKE_CURRENT_LIST_DIR}/bundle/AppIcon.iconset")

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

# Packs the .iconset folder `iconset` at build time into
# `${CMAKE_CURRENT_BINARY_DIR}/<target>.icon/AppIcon.icns` and sets `out_var` to that path: with
# iconutil on macOS, elsewhere with png2icns from the iconset's image of each size (16 to 1024 px).
function(veloquin_pack_icns target iconset out_var)
  set(icns "${CMAKE_CURRENT_BINARY_DIR}/${target}.icon/AppIcon.icns")
  file(GLOB images CONFIGURE_DEPENDS "${iconset}/*.png")
  if(APPLE)
    veloquin_require_program(VELOQUIN_ICONUTIL iconutil
      "Xcode's command-line tools (xcode-select --install)")
    set(pack "${VELOQUIN_ICONUTIL}" -c icns -o "${icns}" "${iconset}")
  else()
    veloquin_require_program(VELOQUIN_PNG2ICNS png2icns "icnsutils (apt-get install icnsutils)")
    set(pack "${VELOQUIN_PNG2ICNS}" "${icns}")
    foreach(name icon_16x16 icon_32x32 icon_128x128 icon_256x256 icon_512x512 icon_512x512@2x)
      list(APPEND pack "${iconset}/${name}.png")
    endforeach()
  endif()
  get_filename_component(folder "${icns}" DIRECTORY)
  add_custom_command(OUTPUT "${icns}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${folder}"
    COMMAND ${pack}
    # Made again when the recipe here changes, not only the images.
    DEPENDS ${images} "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
    COMMENT "Making the icon of ${target}.app"
    VERBATIM)
  set(${out_var} "${icns}" PARENT_SCOPE)
endfunction()

# Lays a program out as an application bundle: NAME.app/Contents/MacOS/NAME, Contents/Info.plist
# from INFO_PLIST (configured), and each of RESOURCES copied to Contents/Resources; a resource in
# a folder named like `zh-Hans.lproj` goes into that folder of Contents/Resources. With ICON (an
# .iconset folder), the bundle also carries it as Contents/Resources/AppIcon.icns, which the Info.plist names
# as @VELOQUIN_ICON_FILE@. The Info.plist's CFBundleVersion is @VELOQUIN_BUILD_NUMBER@.
function(veloquin_app_bundle target)
  cmake_parse_arguments(ARG "" "INFO_PLIST;BUNDLE_DIR;ICON" "RESOURCES" ${ARGN})
  if(NOT ARG_BUNDLE_DIR)
    set(ARG_BUNDLE_DIR "${CMAKE_BINARY_DIR}")
  endif()
  set(VELOQUIN_EXECUTABLE ${target})
  set(resources ${ARG_RESOURCES})
  if(ARG_ICON)
    veloquin_pack_icns(${target} "${ARG_ICON}" icns)
    list(APPEND resources "${icns}")
    get_filename_component(VELOQUIN_ICON_FILE "${icns}" NAME)
  endif()

  if(APPLE)
    # A real bundle, laid out by CMake (or Xcode) itself. Its Info.plist is configured here
    # first, from the same template as elsewhere. Hardened runtime, no App Sandbox: no
    # entitlements at all. Xcode signs to run locally; a vendor signs with a Developer ID
    # afterwards (docs/releasing.md: tools/mac/package.sh).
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
