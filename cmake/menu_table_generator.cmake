# The menu table generator (CMakeLists.txt) refuses each fault of contract/actions.json with one
# line naming the item; each fixture in tests/app/actions_faults holds one fault.
foreach(case
    "unreadable_key|menu item \"native.a\": unreadable accelerator \"Cmd\\+Return\": unknown key \"Return\""
    "duplicate_id|menu item \"native.a\": the id \"native.a\" is used twice"
    "disabled_with_key|menu item \"native.a\": a disabled item has no key"
    "disabled_with_palette|menu item \"native.a\": a disabled item has no \"palette\""
    "misspelt_field|menu item \"native.a\": unknown field \"kye\""
    "id_not_forwarded|menu item \"tools.a\": an own item's id is \"settings\" or begins with \"native.\""
    "remap_of_missing_item|linux.keys: \"native.gone\" is no item of the menu"
    "move_to_missing_menu|linux.moves \"native.a\": \"Help\" is no top-level menu"
    "leave_out_of_missing_item|linux.leaveOut: \"standard:Hide\" is no standard item of the menu"
    "remap_of_absent_standard|linux.keys: \"standard:FullScreen\" is no standard item of the menu"
    "page_action_reuses_menu_id|page action \"native.a\": the id \"native.a\" is used twice"
    "unknown_standard|T/standard Print: unknown standard item"
    "not_json|parse error")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 expected)
  add_test(NAME menu_table_generator_refuses_${name}
    COMMAND vellix_menu_table_generator ${CMAKE_SOURCE_DIR}/tests/app/actions_faults/${name}.json
      ${CMAKE_BINARY_DIR}/menu_table_generator_${name}.cpp)
  set_tests_properties(menu_table_generator_refuses_${name} PROPERTIES PASS_REGULAR_EXPRESSION "${expected}")
endforeach()
