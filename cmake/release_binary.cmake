# Lean release programs: unused code dropped at link time, symbols moved out of the exe.
#
# quill_release_binary(TARGET LIMIT_BYTES) strips TARGET after each link of a Release build,
# keeping its symbols in TARGET.exe.debug beside it (linked by .gnu_debuglink, so a debugger
# finds them for crash analysis), and adds the test TARGET_size that fails when the
# stripped program is larger than LIMIT_BYTES.

function(quill_release_binary target limit_bytes)
  target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
  target_link_options(${target} PRIVATE -Wl,--gc-sections)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
    return()
  endif()
  if(NOT CMAKE_OBJCOPY OR NOT CMAKE_STRIP)
    message(FATAL_ERROR "stripping ${target} needs objcopy and strip (CMAKE_OBJCOPY, CMAKE_STRIP)")
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_OBJCOPY}" --only-keep-debug "$<TARGET_FILE:${target}>" "$<TARGET_FILE:${target}>.debug"
    COMMAND "${CMAKE_STRIP}" --strip-all "$<TARGET_FILE:${target}>"
    COMMAND "${CMAKE_OBJCOPY}" "--add-gnu-debuglink=$<TARGET_FILE:${target}>.debug" "$<TARGET_FILE:${target}>"
    COMMENT "Stripping ${target} (symbols in $<TARGET_FILE_NAME:${target}>.debug)"
    VERBATIM)
  if(QUILL_BUILD_TESTS)
    add_test(NAME ${target}_size
      COMMAND "${CMAKE_COMMAND}" -DFILE=$<TARGET_FILE:${target}> -DLIMIT=${limit_bytes}
              -P "${PROJECT_SOURCE_DIR}/cmake/check_size.cmake")
  endif()
endfunction()
