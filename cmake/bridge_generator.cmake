# The bridge generator (CMakeLists.txt) refuses each fault of contract/bridge.json with one line
# naming the entry; each fixture in tests/app/bridge_faults holds one fault.
foreach(case
    "unknown_arg_type|command \"a\" argument \"path\": unknown type \"int\""
    "duplicate_command|command \"a\": listed twice"
    "scope_names_no_path|command \"a\" scope: \"query\" is no path argument"
    "service_without_prefix|shell service \"window.close\": a service's name begins with \"shell.\""
    "misspelt_field|command: unknown field \"erors\"")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 expected)
  add_test(NAME bridge_generator_refuses_${name}
    COMMAND vellix_bridge_generator ${CMAKE_SOURCE_DIR}/tests/app/bridge_faults/${name}.json
      ${CMAKE_BINARY_DIR}/bridge_generator_${name}.h ${CMAKE_BINARY_DIR}/bridge_generator_${name}.inc)
  set_tests_properties(bridge_generator_refuses_${name} PROPERTIES PASS_REGULAR_EXPRESSION "${expected}")
endforeach()
