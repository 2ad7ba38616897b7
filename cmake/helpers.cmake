# Pieces of the tree are added as they come; a folder without a CMakeLists.txt is skipped.
macro(add_subdirectory_if_present dir)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
        add_subdirectory(${dir})
    endif()
endmacro()

# A GoogleTest executable whose cases CTest lists one by one.
function(ext_add_gtest name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ext_warnings)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30)
endfunction()
