# The host tree: the archive-writing library, the authoring tool, their tests and the
# end-to-end tests that run setup programs under Wine.
find_package(ZLIB REQUIRED)
find_package(BZip2 REQUIRED)
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)

set(WIN_BUILD_DIR ${TOP}/build/win CACHE PATH "the Windows build tree")

file(GLOB WRITER_SOURCES CONFIGURE_DEPENDS ${TOP}/mksetup/lib/*.cpp)
add_library(writer STATIC ${WRITER_SOURCES})
target_include_directories(writer PUBLIC ${TOP} ${TOP}/mksetup/lib)
target_compile_options(writer PRIVATE -Wall -Wextra)
target_link_libraries(writer PUBLIC ZLIB::ZLIB BZip2::BZip2 Threads::Threads)

# The authoring tool: a library (project file, build, inspect) and a thin main, so the tests
# call the same code. toml11 is header-only.
file(GLOB TOOL_SOURCES CONFIGURE_DEPENDS ${TOP}/mksetup/tool/*.cpp)
list(FILTER TOOL_SOURCES EXCLUDE REGEX ".*/mksetup/tool/main\\.cpp$")
include(${TOP}/cmake/embed.cmake)
embed_files(${CMAKE_BINARY_DIR}/default_pictures.cpp kDefaultSidePicture ${TOP}/mksetup/tool/pictures/side.bmp
            kDefaultBandPicture ${TOP}/mksetup/tool/pictures/band.bmp)
add_library(mksetup_tool STATIC ${TOOL_SOURCES} ${CMAKE_BINARY_DIR}/default_pictures.cpp)
target_include_directories(mksetup_tool PUBLIC ${TOP}/mksetup/tool)
target_compile_options(mksetup_tool PRIVATE -Wall -Wextra)
target_link_libraries(mksetup_tool PUBLIC writer)
add_executable(mksetup ${TOP}/mksetup/tool/main.cpp)
target_link_libraries(mksetup PRIVATE mksetup_tool)
set_target_properties(mksetup PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${BIN_DIR})

file(GLOB WRITER_TESTS CONFIGURE_DEPENDS ${TOP}/tests/mksetup/*.cpp)
if(WRITER_TESTS)
  add_executable(writer_tests ${WRITER_TESTS})
  target_link_libraries(writer_tests PRIVATE writer mksetup_tool GTest::gtest GTest::gtest_main)
  add_test(NAME writer_tests COMMAND writer_tests)
endif()

file(GLOB E2E_TESTS CONFIGURE_DEPENDS ${TOP}/tests/e2e/*.cpp)
if(E2E_TESTS)
  # The forged archives are taken apart with the writer tests' small reader.
  add_executable(e2e_tests ${E2E_TESTS} ${TOP}/tests/mksetup/archive_walk.cpp)
  target_include_directories(e2e_tests PRIVATE ${TOP}/tests/e2e ${TOP}/tests/mksetup)
  target_link_libraries(e2e_tests PRIVATE writer mksetup_tool GTest::gtest GTest::gtest_main)
  target_compile_definitions(e2e_tests PRIVATE TOP_DIR="${TOP}"
      STUB_EXE="${BIN_DIR}/stub.exe" WIN_TOOLS_DIR="${WIN_BUILD_DIR}/tools"
      WINE_RUN="${TOP}/tests/wine/wine-run.sh" WINE_PREFIX_DIR="${TOP}/build/wineprefix")
  add_test(NAME e2e_tests COMMAND e2e_tests)
  set_tests_properties(e2e_tests PROPERTIES TIMEOUT 1800)
endif()

add_executable(make_demo ${TOP}/examples/demo/make_demo.cpp)
target_link_libraries(make_demo PRIVATE writer)
set_target_properties(make_demo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/examples)

# The extraction benchmark's reference: a plain inflate-and-write (bench/install.sh).
add_executable(inflate_reference ${TOP}/bench/inflate_reference.c)
target_link_libraries(inflate_reference PRIVATE ZLIB::ZLIB)
target_compile_options(inflate_reference PRIVATE -O2)
set_target_properties(inflate_reference PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
