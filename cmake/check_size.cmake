# cmake -DFILE=PATH -DLIMIT=BYTES -P check_size.cmake: fails when FILE is larger than LIMIT.
file(SIZE "${FILE}" size)
math(EXPR kib "${size} / 1024")
math(EXPR limit_kib "${LIMIT} / 1024")
if(size GREATER LIMIT)
  message(FATAL_ERROR "${FILE}: ${size} bytes (${kib} KiB), over the limit of ${LIMIT} bytes (${limit_kib} KiB)")
endif()
message(STATUS "${FILE}: ${size} bytes (${kib} KiB), limit ${LIMIT} bytes (${limit_kib} KiB)")
