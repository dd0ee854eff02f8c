# libFuzzer target for the settings reader, built only on request and only with clang:
#   cmake -S . -B build-fuzz -DVELLIX_BUILD_UI=OFF -DVELLIX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++
# scripts/fuzz builds and runs it for a bounded time.
option(VELLIX_FUZZ "Build the libFuzzer target for the settings reader (needs clang)" OFF)
if(VELLIX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VELLIX_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # The reader is compiled into the target itself so that all of it carries the sanitizers.
  add_executable(vellix_settings_reader_fuzz
    ${CMAKE_SOURCE_DIR}/tests/settings/fuzz/settings_reader_fuzz.cpp
    ${CMAKE_SOURCE_DIR}/src/settings/app_settings.cpp)
  target_include_directories(vellix_settings_reader_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(vellix_settings_reader_fuzz PRIVATE nlohmann_json::nlohmann_json)
  set(fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(vellix_settings_reader_fuzz PRIVATE ${fuzz_flags} -g)
  target_link_options(vellix_settings_reader_fuzz PRIVATE ${fuzz_flags})
endif()
