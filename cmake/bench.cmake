# Benchmark program for the workspace file services; built on demand by bench/run, not by default.
add_executable(vellix_files_bench EXCLUDE_FROM_ALL bench/files_bench.cpp)
target_link_libraries(vellix_files_bench PRIVATE vellix_app vellix_platform)
