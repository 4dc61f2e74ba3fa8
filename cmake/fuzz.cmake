# The fuzz tree (clang, libFuzzer, address and undefined-behaviour sanitizers): the reader of
# `mksetup inspect`, the format's record and stream decoding, the patch decoder, and the setup
# program's pure parsing code built natively. scripts/fuzz.sh runs the targets; seeds come from
# fuzz_seeds (written by the archive writer), found inputs stay in tests/fuzz/corpus/<target>.
find_package(ZLIB REQUIRED)
find_package(BZip2 REQUIRED)
find_package(Threads REQUIRED)

set(FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer -g)
set(FUZZ_LINK -fsanitize=fuzzer,address,undefined)
add_compile_options(${FUZZ_FLAGS})

file(GLOB WRITER_SOURCES CONFIGURE_DEPENDS ${TOP}/mksetup/lib/*.cpp)
file(GLOB TOOL_SOURCES CONFIGURE_DEPENDS ${TOP}/mksetup/tool/*.cpp)
list(FILTER TOOL_SOURCES EXCLUDE REGEX ".*/mksetup/tool/main\\.cpp$")
add_library(fuzz_tool STATIC ${WRITER_SOURCES} ${TOOL_SOURCES})
target_include_directories(fuzz_tool PUBLIC ${TOP} ${TOP}/mksetup/lib ${TOP}/mksetup/tool)
target_link_libraries(fuzz_tool PUBLIC ZLIB::ZLIB BZip2::BZip2 Threads::Threads)

# The setup program's pure parsers, built as the 32-bit program they come from (its records
# hold converted offsets as 32-bit addresses): the files that hold them use no system headers.
set(SETUP_PURE_SOURCES
    ${TOP}/setup/wizard/tag_converter.cpp
    ${TOP}/setup/frame/command_line.cpp
    ${TOP}/setup/archive/data_set_record.cpp
    ${TOP}/setup/archive/header_record.cpp
    ${TOP}/setup/base/file_list.cpp
    ${TOP}/setup/sysconfig/entry_records.cpp)
add_library(fuzz_setup_pure STATIC ${SETUP_PURE_SOURCES})
target_include_directories(fuzz_setup_pure PUBLIC ${TOP} ${TOP}/setup)
target_compile_options(fuzz_setup_pure PUBLIC -m32)
target_link_options(fuzz_setup_pure PUBLIC -m32)

function(fuzz_target name)
  add_executable(${name} ${TOP}/tests/fuzz/${name}.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_link_options(${name} PRIVATE ${FUZZ_LINK})
endfunction()
fuzz_target(fuzz_inspect fuzz_tool)
fuzz_target(fuzz_records fuzz_tool)
fuzz_target(fuzz_patch fuzz_tool)
fuzz_target(fuzz_project fuzz_tool)
fuzz_target(fuzz_setup_text fuzz_setup_pure)
fuzz_target(fuzz_setup_records fuzz_setup_pure)

# The uninstaller's reading of its uninstall data (pure, no Windows headers).
add_library(fuzz_uninstall_pure STATIC ${TOP}/uninstall/uninstall_data.cpp ${TOP}/uninstall/texts.cpp)
target_include_directories(fuzz_uninstall_pure PUBLIC ${TOP})
fuzz_target(fuzz_uninstall fuzz_uninstall_pure fuzz_tool)

add_executable(fuzz_seeds ${TOP}/tests/fuzz/fuzz_seeds.cpp)
target_link_libraries(fuzz_seeds PRIVATE fuzz_tool)
target_link_options(fuzz_seeds PRIVATE -fsanitize=address,undefined)
