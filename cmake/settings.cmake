# Credential-store tests against a real Secret Service. They need one D-Bus session for the whole
# run, so they live in their own binary that CTest starts through tests/settings/with-session-bus.sh
# (a private bus, and in "keyring" mode an unlocked gnome-keyring-daemon); each run gets a fresh
# bus and keyring.
file(GLOB VELLIX_SETTINGS_KEYRING_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/settings/keyring/*_test.cpp)
if(VELLIX_SETTINGS_KEYRING_TESTS)
  add_executable(vellix_settings_keyring_tests ${VELLIX_SETTINGS_KEYRING_TESTS})
  target_include_directories(vellix_settings_keyring_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(vellix_settings_keyring_tests PRIVATE vellix_settings vellix_platform GTest::gtest GTest::gtest_main)

  find_program(VELLIX_DBUS_DAEMON dbus-daemon)
  find_program(VELLIX_DBUS_SEND dbus-send)
  find_program(VELLIX_GNOME_KEYRING gnome-keyring-daemon)
  if(VELLIX_DBUS_DAEMON AND VELLIX_DBUS_SEND AND VELLIX_GNOME_KEYRING)
    set(bus_wrapper ${CMAKE_SOURCE_DIR}/tests/settings/with-session-bus.sh)
    add_test(NAME settings_keyring.SecretService
             COMMAND ${bus_wrapper} keyring $<TARGET_FILE:vellix_settings_keyring_tests> --gtest_filter=SecretService.*)
    add_test(NAME settings_keyring.LockedSecretService
             COMMAND ${bus_wrapper} keyring $<TARGET_FILE:vellix_settings_keyring_tests> --gtest_filter=LockedSecretService.*)
    add_test(NAME settings_keyring.BusWithoutSecretService
             COMMAND ${bus_wrapper} bare $<TARGET_FILE:vellix_settings_keyring_tests> --gtest_filter=BusWithoutSecretService.*)
    set_tests_properties(settings_keyring.SecretService settings_keyring.LockedSecretService
                         settings_keyring.BusWithoutSecretService PROPERTIES TIMEOUT 120)
  else()
    message(WARNING "dbus-daemon, dbus-send or gnome-keyring-daemon missing (Debian: dbus, gnome-keyring): "
                    "the Secret Service tests are not registered")
  endif()
endif()
