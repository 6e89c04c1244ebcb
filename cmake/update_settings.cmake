# The update settings, compiled into the desktop module (src/desktop/update/build_settings.cpp):
#   KESTOVA_UPDATE_ENDPOINT  https URL of the release manifest, path /quorrel/latest.json;
#                            empty: this build does not update itself.
#   KESTOVA_UPDATE_PUBKEY    the minisign public key releases are signed with: the key line of
#                            minisign.pub (56 characters, "RW..."), or the file's whole text.
# Plain http is accepted only for 127.0.0.1 or localhost in a test build (KESTOVA_TEST_SEAMS).
#
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# kestova_check_update_settings(<endpoint> <pubkey> <test_seams> <key_line_var> <loopback_var>)
# stops with FATAL_ERROR on a setting a build must not carry, else sets the key line and
# whether the endpoint is loopback http (true/false).
function(kestova_check_update_settings endpoint pubkey test_seams key_line_var loopback_var)
  set(loopback false)
  set(path_rule "(:[0-9]+)?/quorrel/latest\\.json$")
  if(endpoint STREQUAL "")
    # Updates are not configured.
  elseif(endpoint MATCHES "^https://[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?${path_rule}")
  elseif(endpoint MATCHES "^http://(127\\.0\\.0\\.1|localhost)${path_rule}")
    if(NOT test_seams)
      message(FATAL_ERROR "KESTOVA_UPDATE_ENDPOINT: plain http (${endpoint}) is allowed only in a test build "
                          "(KESTOVA_TEST_SEAMS=ON); a release build needs https")
    endif()
    set(loopback true)
  elseif(endpoint MATCHES "^http:")
    message(FATAL_ERROR "KESTOVA_UPDATE_ENDPOINT: plain http (${endpoint}) is refused; use https")
  else()
    message(FATAL_ERROR "KESTOVA_UPDATE_ENDPOINT: \"${endpoint}\" is not an https URL whose path is "
                        "/quorrel/latest.json (no query, no user name)")
  endif()

  # The key line: the one line that is not minisign's untrusted comment.
  set(key_line "")
  string(REPLACE "\r" "" text "${pubkey}")
  string(REPLACE "\n" ";" lines "${text}")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^untrusted comment:")
      continue()
    endif()
    if(NOT key_line STREQUAL "" OR NOT line MATCHES "^RW[A-Za-z0-9+/]+$")
      message(FATAL_ERROR "KESTOVA_UPDATE_PUBKEY is not a minisign public key (the \"RW...\" line of minisign.pub)")
    endif()
    set(key_line "${line}")
  endforeach()
  string(LENGTH "${key_line}" key_length)
  if(NOT key_line STREQUAL "" AND NOT key_length EQUAL 56)
    message(FATAL_ERROR "KESTOVA_UPDATE_PUBKEY is not a minisign public key (the \"RW...\" line of minisign.pub)")
  endif()
  if(NOT endpoint STREQUAL "" AND key_line STREQUAL "")
    message(FATAL_ERROR "KESTOVA_UPDATE_ENDPOINT is set, so KESTOVA_UPDATE_PUBKEY must be too")
  endif()
  set(${key_line_var} "${key_line}" PARENT_SCOPE)
  set(${loopback_var} ${loopback} PARENT_SCOPE)
endfunction()

# Run as a script (cmake -DENDPOINT=... -DPUBKEY=... -DTEST_SEAMS=... -P update_settings.cmake),
# it only checks: the configure-time tests use that.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  kestova_check_update_settings("${ENDPOINT}" "${PUBKEY}" "${TEST_SEAMS}" key_line loopback)
  message(STATUS "update settings accepted: endpoint '${ENDPOINT}', key '${key_line}', loopback http ${loopback}")
  return()
endif()

set(KESTOVA_UPDATE_ENDPOINT "" CACHE STRING "https URL of the release manifest (path /quorrel/latest.json); empty: no updates")
set(KESTOVA_UPDATE_PUBKEY "" CACHE STRING "minisign public key of the releases: the RW... key line of minisign.pub, or its whole text")
kestova_check_update_settings("${KESTOVA_UPDATE_ENDPOINT}" "${KESTOVA_UPDATE_PUBKEY}" "${KESTOVA_TEST_SEAMS}"
  KESTOVA_UPDATE_KEY_LINE KESTOVA_UPDATE_LOOPBACK_HTTP)
# The cache keeps only the key line: a value with line breaks would not survive the cache file.
if(NOT KESTOVA_UPDATE_PUBKEY STREQUAL KESTOVA_UPDATE_KEY_LINE)
  set(KESTOVA_UPDATE_PUBKEY "${KESTOVA_UPDATE_KEY_LINE}" CACHE STRING
      "minisign public key of the releases: the RW... key line of minisign.pub, or its whole text" FORCE)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/update_settings.hpp.in ${CMAKE_BINARY_DIR}/generated/kestova/update_settings.hpp @ONLY)
