# The version (CMake's project version) lives in a small object library of its own
# that each program links: `oq_version_library(<target> <major>.<minor>.<patch>)`.
function(oq_version_library name version)
  if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "oq_version_library: not a version: ${version}")
  endif()
  set(OQ_VERSION ${version})
  set(OQ_VERSION_MAJOR ${CMAKE_MATCH_1})
  set(OQ_VERSION_MINOR ${CMAKE_MATCH_2})
  set(OQ_VERSION_PATCH ${CMAKE_MATCH_3})
  configure_file(${CMAKE_SOURCE_DIR}/backend/common/version.cpp.in ${CMAKE_BINARY_DIR}/generated/${name}.cpp @ONLY)
  add_library(${name} OBJECT ${CMAKE_BINARY_DIR}/generated/${name}.cpp)
  target_link_libraries(${name} PRIVATE oq_common)
endfunction()
