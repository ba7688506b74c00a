# Fails unless libDuDare.so exports exactly its external interfaces: the module
# entry, the 42 request-API functions, the runtime's start and release, and the
# classes other users in the process call. Run with -DMODULE=<path>.
execute_process(COMMAND nm -D --defined-only --demangle ${MODULE}
                OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "nm could not read ${MODULE}")
endif()
set(allowed
  "^mprDuDareInit$"
  "^[A-Za-z]+_(C_REST_)?HJ_KRWS_$"
  "^tarvel::(InitTarvel|ReleaseTarvel|getTavApplicationServer)\\("
  "^tarvel::(WebService|TavApplicationServer|SysAdminManager)::"
  "^(KeyValuePair|KeyValuePairList|UploadedFileEntry|UploadedFilesList)::"
  "^(vtable|typeinfo|typeinfo name) for (tarvel::(WebService|TavApplicationServer)|KeyValuePairList|UploadedFilesList)$")
string(REPLACE "\n" ";" lines "${listing}")
set(requestApi 0)
set(entries "")
foreach(line ${lines})
  string(REGEX REPLACE "^[0-9a-f]* *[A-Za-z] " "" symbol "${line}")
  if(symbol STREQUAL "")
    continue()
  endif()
  set(known FALSE)
  foreach(pattern ${allowed})
    if(symbol MATCHES "${pattern}")
      set(known TRUE)
    endif()
  endforeach()
  if(NOT known)
    message(SEND_ERROR "exported but not an external interface: ${symbol}")
  endif()
  if(symbol MATCHES "_HJ_KRWS_$")
    math(EXPR requestApi "${requestApi} + 1")
  endif()
  if(symbol MATCHES "^(mprDuDareInit|tarvel::InitTarvel\\(|tarvel::ReleaseTarvel\\()")
    list(APPEND entries "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT requestApi EQUAL 42)
  message(SEND_ERROR "${requestApi} request-API exports instead of 42")
endif()
list(LENGTH entries entryCount)
if(NOT entryCount EQUAL 3)
  message(SEND_ERROR "the entry and the runtime's start and release are not all exported: ${entries}")
endif()
