# Fails unless every symbol that LIBRARY defines for other modules belongs to
# CRenovaHelper, the library has the soname SONAME, and all of the class's
# members are there. Run with cmake -DNM=... -DLIBRARY=... -DSONAME=... -P.
execute_process(COMMAND ${NM} -D -C --defined-only ${LIBRARY}
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()

string(REPLACE "\n" ";" lines "${out}")
set(foreign "")
set(count 0)
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  # "ADDRESS TYPE NAME"; absolute symbols (type A) are the linker's own.
  if(line MATCHES "^[0-9a-fA-F]+ A ")
    continue()
  endif()
  if(line MATCHES "CRenovaHelper")
    math(EXPR count "${count} + 1")
  else()
    string(APPEND foreign "\n  ${line}")
  endif()
endforeach()
if(NOT foreign STREQUAL "")
  message(FATAL_ERROR "symbols other than CRenovaHelper's are exported:${foreign}")
endif()

foreach(member
    "CRenovaHelper::CRenovaHelper(char const*, char const*, char const*, char const*, char const*, char const*)"
    "CRenovaHelper::CRenovaHelper(CRenovaHelper const&)"
    "CRenovaHelper::operator=(CRenovaHelper const&)"
    "CRenovaHelper::~CRenovaHelper()"
    "CRenovaHelper::CheckAvailableUpdates()"
    "CRenovaHelper::LaunchUpdateApp()"
    "vtable for CRenovaHelper"
    "typeinfo for CRenovaHelper")
  string(FIND "${out}" "${member}" pos)
  if(pos EQUAL -1)
    message(FATAL_ERROR "not exported: ${member}")
  endif()
endforeach()

get_filename_component(real "${LIBRARY}" REALPATH)
execute_process(COMMAND readelf -d ${real} OUTPUT_VARIABLE dyn RESULT_VARIABLE rc)
if(rc EQUAL 0 AND NOT dyn MATCHES "Library soname: \\[${SONAME}\\]")
  message(FATAL_ERROR "the soname of ${LIBRARY} is not ${SONAME}")
endif()
message(STATUS "${count} symbols of CRenovaHelper exported, nothing else")
