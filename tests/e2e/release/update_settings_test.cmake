# The configure-time rules of the update settings (cmake/update_settings.cmake), case by case:
# cmake -DSETTINGS=<path of update_settings.cmake> -P update_settings_test.cmake
cmake_minimum_required(VERSION 3.25)
set(key "RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3")
set(pub_file "untrusted comment: minisign public key 5D0B79C8E81E41FA\n${key}\n")
set(https "https://updates.example.com/quorrel/latest.json")

# name | endpoint | key | test seams | accepted | expected key line
set(cases
  "unconfigured||||ON|"
  "https with key line|${https}|${key}||ON|${key}"
  "https with port and the whole key file|https://example.com:8443/quorrel/latest.json|${pub_file}||ON|${key}"
  "loopback http in a test build|http://127.0.0.1:8123/quorrel/latest.json|${key}|ON|ON|${key}"
  "localhost http in a test build|http://localhost/quorrel/latest.json|${key}|ON|ON|${key}"
  "loopback http in a release build|http://127.0.0.1:8123/quorrel/latest.json|${key}|OFF|OFF|"
  "remote http in a test build|http://updates.example.com/quorrel/latest.json|${key}|ON|OFF|"
  "another path|https://updates.example.com/latest.json|${key}||OFF|"
  "a query|${https}?channel=beta|${key}||OFF|"
  "a user name|https://me@updates.example.com/quorrel/latest.json|${key}||OFF|"
  "endpoint without key|${https}|||OFF|"
  "key cut short|${https}|RWQf6LRCGA9i53mlYecO4IzT51TGPpvW||OFF|"
  "not a key|${https}|hello world||OFF|"
  "two key lines|${https}|${key}\n${key}||OFF|"
)

set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 endpoint)
  list(GET fields 2 pubkey)
  list(GET fields 3 seams)
  list(GET fields 4 accepted)
  list(GET fields 5 expected_key)
  execute_process(COMMAND ${CMAKE_COMMAND} "-DENDPOINT=${endpoint}" "-DPUBKEY=${pubkey}" "-DTEST_SEAMS=${seams}"
                          -P ${SETTINGS}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(accepted AND NOT status EQUAL 0)
    message(SEND_ERROR "${name}: refused: ${err}")
    math(EXPR failures "${failures} + 1")
  elseif(NOT accepted AND status EQUAL 0)
    message(SEND_ERROR "${name}: accepted")
    math(EXPR failures "${failures} + 1")
  elseif(accepted AND NOT out MATCHES "key '${expected_key}'")
    message(SEND_ERROR "${name}: wrong key line: ${out}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
list(LENGTH cases count)
math(EXPR passed "${count} - ${failures}")
message(STATUS "update settings: ${passed} passed, ${failures} failed")
