# The portability check: every platform-free source (src/base, src/files, src/settings, the asset
# store, src/app, src/core) is compiled as strict POSIX C++20, without the GNU extensions g++ enables by
# default and without any toolkit's include folders, against the stub platform in
# src/platform/stub, and linked into a small host program that the tests run. A GTK, GLib, WebKit
# or libsecret header, or a GNU- or Linux-only call such as memrchr or renameat2, in a neutral
# folder fails the build.
set(VELLIX_STRICT_POSIX_FLAGS -std=c++20 -U_GNU_SOURCE -D_POSIX_C_SOURCE=200809L -D_XOPEN_SOURCE=700 -pedantic-errors
  -include ${CMAKE_SOURCE_DIR}/src/platform/stub/libstdcxx_posix.h)

file(GLOB VELLIX_NEUTRAL_SOURCES CONFIGURE_DEPENDS
  src/base/*.cpp src/app/*.cpp src/core/*.cpp src/files/*.cpp src/settings/*.cpp src/assets/store.cpp)
add_executable(vellix_stub_host tests/portability/stub_host.cpp ${VELLIX_NEUTRAL_SOURCES}
  src/platform/stub/platform_stub.cpp ${VELLIX_MENU_TABLE_SOURCE})
add_dependencies(vellix_stub_host vellix_menu_table_data vellix_bridge_contract vellix_bridge_script_text)
target_include_directories(vellix_stub_host PRIVATE src ${CMAKE_BINARY_DIR}/generated)
target_compile_options(vellix_stub_host PRIVATE ${VELLIX_STRICT_POSIX_FLAGS}
  # g++ 12 reports a false overlap inside libstdc++'s string concatenation (GCC bug 105329).
  -Wno-restrict)
# Only the libraries the neutral code may use; none brings a toolkit's include folder.
target_link_libraries(vellix_stub_host PRIVATE nlohmann_json::nlohmann_json simdjson::simdjson ICU::uc ICU::i18n ZLIB::ZLIB
  PkgConfig::BROTLI PkgConfig::RE2 PkgConfig::EDITORCONFIG pthread)
add_test(NAME portability_stub_host_answers COMMAND vellix_stub_host)

# The flags really hide what glibc declares only as an extension: each probe must fail to
# compile with the compiler naming the hidden function.
foreach(probe memrchr memmem renameat2)
  add_test(NAME portability_flags_hide_${probe}
    COMMAND ${CMAKE_CXX_COMPILER} ${VELLIX_STRICT_POSIX_FLAGS} -fsyntax-only -DPROBE_${probe}
      ${CMAKE_SOURCE_DIR}/tests/portability/gnu_name_probe.cpp)
  set_tests_properties(portability_flags_hide_${probe} PROPERTIES
    PASS_REGULAR_EXPRESSION "'${probe}' was not declared|‘${probe}’ was not declared")
endforeach()
# And the probe itself compiles when it calls nothing hidden, so the failures above are the names'.
add_test(NAME portability_probe_compiles_without_gnu_names
  COMMAND ${CMAKE_CXX_COMPILER} ${VELLIX_STRICT_POSIX_FLAGS} -fsyntax-only ${CMAKE_SOURCE_DIR}/tests/portability/gnu_name_probe.cpp)

# What the flags cannot hide: system headers glibc offers whatever the flags, and the platform
# folders' own headers.
add_test(NAME portability_neutral_includes
  COMMAND ${CMAKE_SOURCE_DIR}/tests/portability/check_neutral_includes.sh ${CMAKE_SOURCE_DIR})
