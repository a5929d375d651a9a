# Self-update, fixed at build time (backend/update/README.md). A release build sets its
# own endpoints and the public half of the key its releases are signed with.
set(ORVO_UPDATE_ENDPOINTS
    "https://updates.orvo.digital/quirn/latest.json;https://github.com/orvo-digital/orvo-quirn/releases/latest/download/latest.json"
    CACHE STRING "HTTPS addresses of the release manifest latest.json, asked in this order")
set(ORVO_UPDATE_PUBKEY
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMUE4MzkxMDE3Nzg4OEFBClJXU3FpSGdYRURtb0Fmb21yUllsUHAwN1pGUE8wS21wRDBWQkFiTXpxd25lcExGT200OHhhNm1rCg=="
    CACHE STRING "The minisign public key that releases are signed with: Base64 of the key file's text")
option(ORVO_UPDATE_TEST_SETTINGS "Honour the ORVO_TEST_UPDATE_* environment settings (test builds only)" OFF)
set(OQ_UPDATE_ENDPOINTS_CXX "")
foreach(endpoint IN LISTS ORVO_UPDATE_ENDPOINTS)
  if(NOT endpoint MATCHES "^https://[^\"\\ ]+$")
    message(FATAL_ERROR "ORVO_UPDATE_ENDPOINTS: not an https:// address: ${endpoint}")
  endif()
  string(APPEND OQ_UPDATE_ENDPOINTS_CXX "\"${endpoint}\", ")
endforeach()
if(OQ_UPDATE_ENDPOINTS_CXX STREQUAL "")
  message(FATAL_ERROR "ORVO_UPDATE_ENDPOINTS is empty")
endif()
if(NOT ORVO_UPDATE_PUBKEY MATCHES "^[A-Za-z0-9+/=]+$")
  message(FATAL_ERROR "ORVO_UPDATE_PUBKEY must be Base64 (of the minisign public key file)")
endif()
if(ORVO_UPDATE_TEST_SETTINGS)
  set(OQ_UPDATE_TEST_SETTINGS_CXX true)
else()
  set(OQ_UPDATE_TEST_SETTINGS_CXX false)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_config.h.in ${CMAKE_BINARY_DIR}/generated/update/build_config.h @ONLY)
