# Build helpers shared by every folder.

# Compiler and linker flags for a sanitizer build.
function(tessarine_setup_sanitizer which)
    if(which STREQUAL "address")
        add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
        add_link_options(-fsanitize=address,undefined)
    elseif(which STREQUAL "thread")
        add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
        add_link_options(-fsanitize=thread)
    elseif(NOT which STREQUAL "")
        message(FATAL_ERROR "Unknown TESSARINE_SANITIZER '${which}'")
    endif()
endfunction()

# Library sources of the given folders: every .cpp that is not a test, a fuzz
# target or a program entry point.
function(tessarine_collect_sources out)
    set(result)
    foreach(folder IN LISTS ARGN)
        file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
        list(FILTER found EXCLUDE REGEX "(_test|_fuzz|_main)\\.cpp$")
        list(APPEND result ${found})
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# The static library of one core folder: tessarine_<folder>, built from the
# folder's library sources, with the given PUBLIC/PRIVATE link items.
function(tessarine_add_layer folder)
    tessarine_collect_sources(sources ${folder})
    add_library(tessarine_${folder} STATIC ${sources})
    target_link_libraries(tessarine_${folder} PUBLIC tessarine_build ${ARGN})
endfunction()

# One GoogleTest program per folder, holding every *_test.cpp of it; each test
# case becomes one CTest test.
function(tessarine_add_folder_tests folder)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*_test.cpp)
    if(NOT tests)
        return()
    endif()
    set(target ${folder}_tests)
    add_executable(${target} ${tests})
    target_link_libraries(${target} PRIVATE tessarine_testsupport GTest::gtest GTest::gmock GTest::gtest_main ${ARGN})
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        PROPERTIES TIMEOUT 300 ENVIRONMENT "TESSARINE_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# One libFuzzer program per *_fuzz.cpp of the given folders (clang only).
function(tessarine_add_fuzzers)
    foreach(folder IN LISTS ARGN)
        file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*_fuzz.cpp)
        foreach(source IN LISTS fuzzers)
            get_filename_component(name ${source} NAME_WE)
            add_executable(${name} ${source})
            target_link_libraries(${name} PRIVATE tessarine_core)
            target_link_options(${name} PRIVATE -fsanitize=fuzzer)
            set_property(GLOBAL APPEND PROPERTY TESSARINE_FUZZERS ${name})
        endforeach()
    endforeach()
endfunction()

# The GoogleTest program of a folder of widget tests: like
# tessarine_add_folder_tests, but with the folder's own `main` (which makes
# the application object) instead of gtest_main, and run without a display:
# the offscreen platform, the web engine's sandbox off (tests run as root),
# the leak checker told about the toolkit's own one-time allocations, the
# address checker's sized-delete check off (the web engine's own allocator
# frees some of its objects with another size than it made them), and the
# thread checker told to drop what it reports from inside the toolkit,
# which is not built for it.
# The tests are found in the sources, so that the environment (a list) can
# be set on them as it is.
function(tessarine_add_widget_tests folder main)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*_test.cpp)
    if(NOT tests)
        return()
    endif()
    set(target ${folder}_tests)
    add_executable(${target} ${tests} ${main})
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    target_link_libraries(${target} PRIVATE tessarine_testsupport GTest::gtest GTest::gmock ${ARGN})
    gtest_add_tests(TARGET ${target} SOURCES ${tests} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} TEST_LIST found)
    set_tests_properties(${found} PROPERTIES
        TIMEOUT 300
        ENVIRONMENT "TESSARINE_SOURCE_DIR=${CMAKE_SOURCE_DIR};QT_QPA_PLATFORM=offscreen;QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox;ASAN_OPTIONS=new_delete_type_mismatch=0;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/${folder}/lsan_suppressions.txt:print_suppressions=0;TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${CMAKE_SOURCE_DIR}/${folder}/tsan_suppressions.txt")
endfunction()
