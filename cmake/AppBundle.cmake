# Lays a program out as an application bundle: NAME.app/Contents/MacOS/NAME, Contents/Info.plist
# from INFO_PLIST (configured), and each of RESOURCES copied to Contents/Resources.
function(veloquin_app_bundle target)
  cmake_parse_arguments(ARG "" "INFO_PLIST;BUNDLE_DIR" "RESOURCES" ${ARGN})
  if(NOT ARG_BUNDLE_DIR)
    set(ARG_BUNDLE_DIR "${CMAKE_BINARY_DIR}")
  endif()
  set(VELOQUIN_EXECUTABLE ${target})

  if(APPLE)
    # A real bundle, laid out by CMake (or Xcode) itself. Its Info.plist is configured here
    # first, from the same template as elsewhere. Hardened runtime, no App Sandbox: no
    # entitlements at all. Xcode signs to run locally; a vendor signs with a Developer ID
    # afterwards (README, "Signing and notarising").
    set(info_plist "${CMAKE_CURRENT_BINARY_DIR}/${target}-Info.plist")
    configure_file(${ARG_INFO_PLIST} "${info_plist}" @ONLY)
    if(ARG_RESOURCES)
      target_sources(${target} PRIVATE ${ARG_RESOURCES})
      set_source_files_properties(${ARG_RESOURCES} PROPERTIES MACOSX_PACKAGE_LOCATION Resources)
    endif()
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
  foreach(resource ${ARG_RESOURCES})
    get_filename_component(name ${resource} NAME)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory "${contents}/Resources"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${resource} "${contents}/Resources/${name}")
  endforeach()
endfunction()
