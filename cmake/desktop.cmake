# The editor as a Linux desktop program: a stand-in file manager for the drop tests, the
# installed files (desktop entry, icons, AppStream metainfo), their validation, and the .deb.

# Drags files onto the window in the end-to-end tests, as a file manager would.
add_executable(vellix_test_drag_source tests/tools/drag_source.cpp)
target_link_libraries(vellix_test_drag_source PRIVATE PkgConfig::GTKWEBKIT)
