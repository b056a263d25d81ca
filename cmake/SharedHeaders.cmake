# Test programs and stand-ins read the same large headers (GoogleTest, <windows.h>, the C++
# library) in every batch they compile. Each set below is parsed once into a precompiled header
# that its targets reuse. The programs that ship are compiled without one, so their bytes never
# depend on it.
#   corvel_header_set(Name [LINK library...] HEADERS <header>...)
#   corvel_use_header_set(Name target...)
function(corvel_header_set Name)
    cmake_parse_arguments(PARSE_ARGV 1 SET "" "" "LINK;HEADERS")
    file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${Name}.cpp CONTENT "// The unit that makes ${Name}.\n")
    add_library(${Name} STATIC EXCLUDE_FROM_ALL ${CMAKE_CURRENT_BINARY_DIR}/${Name}.cpp)
    target_link_libraries(${Name} PRIVATE ${SET_LINK})
    target_precompile_headers(${Name} PRIVATE ${SET_HEADERS})
    # A header that cannot be used is read as text: right, but slow. Say so.
    target_compile_options(${Name} PRIVATE -Winvalid-pch)
endfunction()

function(corvel_use_header_set Name)
    foreach(Target ${ARGN})
        target_precompile_headers(${Target} REUSE_FROM ${Name})
        target_compile_options(${Target} PRIVATE -Winvalid-pch)
    endforeach()
endfunction()
