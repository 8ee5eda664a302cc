# Lays a program out as an application bundle: NAME.app/Contents/MacOS/NAME, Contents/Info.plist
# from INFO_PLIST (configured), and each of RESOURCES copied to Contents/Resources.
function(veloquin_app_bundle target)
  cmake_parse_arguments(ARG "" "INFO_PLIST;BUNDLE_DIR" "RESOURCES" ${ARGN})
  if(NOT ARG_BUNDLE_DIR)
    set(ARG_BUNDLE_DIR "${CMAKE_BINARY_DIR}")
  endif()
  set(contents "${ARG_BUNDLE_DIR}/${target}.app/Contents")
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${contents}/MacOS")
  set(VELOQUIN_EXECUTABLE ${target})
  configure_file(${ARG_INFO_PLIST} "${contents}/Info.plist" @ONLY)
  foreach(resource ${ARG_RESOURCES})
    get_filename_component(name ${resource} NAME)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory "${contents}/Resources"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${resource} "${contents}/Resources/${name}")
  endforeach()
endfunction()
