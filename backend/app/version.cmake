# The version (CMake's project version) lives in a small library of its own that each
# program links: `oq_version_library(<target> <version>)`.
function(oq_version_library name version)
  set(OQ_VERSION ${version})
  configure_file(${CMAKE_SOURCE_DIR}/backend/app/version.cpp.in ${CMAKE_BINARY_DIR}/generated/${name}.cpp @ONLY)
  add_library(${name} OBJECT ${CMAKE_BINARY_DIR}/generated/${name}.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/backend)
endfunction()
