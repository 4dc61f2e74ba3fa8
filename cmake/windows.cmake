# The Windows tree: stub.exe, the setup program's unit tests, the test tools run under Wine.

# Flags of the setup program itself: small, no C++ library, no exceptions, no RTTI. No unwind
# tables: on PE their frame records would keep every function alive despite --gc-sections.
# Link-time optimisation for the programs; the objects are fat, so the unit tests and tools link
# their ordinary code without a link-time pass.
set(SIZE_FLAGS -Os -mpreferred-stack-boundary=2 -ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables
    -fno-unwind-tables -flto -ffat-lto-objects)
# No frame pointer in the programs' own code (this compiler keeps one by default for Windows):
# nothing walks the stack, and EBP serves as one more register; 2 KB less. The libraries'
# decoders keep it, where it makes the code larger.
set(SETUP_FLAGS ${SIZE_FLAGS} -fomit-frame-pointer -fno-exceptions -fno-rtti -fno-threadsafe-statics
    -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers -Wno-cast-function-type)
set(SETUP_DEFS WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0501 WINVER=0x0501 _WIN32_IE=0x0600 NOMINMAX)
# Linking a program of the setup system (base relocations stay, so the address is randomised).
# Each starts at an entry point of its own (program_entry ENTRY) without the C runtime's
# start-up files, and so without the relocation of imported data at run time: the linker refuses
# the automatic import of data that would need one. Everything else links without the link-time
# pass (-fno-lto).
set(SETUP_LINK_FLAGS -static -s -Wl,--gc-sections -mwindows -flto=auto -Os -nostartfiles
    -Wl,--disable-auto-import)
function(program_entry target entry)
  target_link_options(${target} PRIVATE ${SETUP_LINK_FLAGS} -Wl,-e,_${entry})
endfunction()

# source_package_library(NAME DIR FILE...): a static library of the named .c files of a Debian
# source package unpacked into the build tree (scripts/install-deps.sh), built for size.
function(source_package_library name dir)
  set(sources)
  foreach(f ${ARGN})
    list(APPEND sources ${dir}/${f}.c)
  endforeach()
  add_library(${name} STATIC ${sources})
  target_compile_options(${name} PRIVATE ${SIZE_FLAGS} -w)
  target_include_directories(${name} SYSTEM PUBLIC ${dir})
endfunction()

# bzip2: Debian ships no Windows build. The programs only need the decompressor.
source_package_library(bz2_static ${BZIP2_SRC} blocksort huffman crctable randtable compress decompress bzlib)
target_compile_definitions(bz2_static PUBLIC BZ_NO_STDIO)
# The decoder's main loop is built for speed: 2.5 KB buy a sixth of the decoding time (the
# other sources gain nothing at -O2). The library stays outside the link-time pass, which would
# apply -Os to it and keep the compressor that only dropped functions refer to.
target_compile_options(bz2_static PRIVATE -fno-lto)
set_source_files_properties(${BZIP2_SRC}/decompress.c PROPERTIES COMPILE_OPTIONS "-O2")

# zlib's inflate for the programs: the decoder only (no deflate, no gzip wrapper and so no CRC
# tables). The authoring library and the tests keep Debian's complete mingw zlib.
source_package_library(zinflate_static ${ZLIB_SRC} inflate inffast inftrees adler32 zutil)
target_compile_definitions(zinflate_static PRIVATE NO_GZIP BUILDFIXED)
# inflate's inner loop, where extraction spends its time, is built for speed: a few hundred
# bytes buy a quarter of the time of a large file. Outside the link-time pass, which would
# apply -Os.
set_source_files_properties(${ZLIB_SRC}/inffast.c PROPERTIES COMPILE_OPTIONS "-O2;-fno-lto")

find_library(ZLIB_STATIC NAMES libz.a REQUIRED)

# The base layer on its own: the setup program and the uninstaller share it.
file(GLOB SETUP_BASE_SOURCES CONFIGURE_DEPENDS ${TOP}/setup/base/*.cpp)
add_library(setup_base STATIC ${SETUP_BASE_SOURCES})
target_compile_options(setup_base PRIVATE ${SETUP_FLAGS})
target_compile_definitions(setup_base PUBLIC ${SETUP_DEFS})
target_include_directories(setup_base PUBLIC ${TOP} ${TOP}/setup)
# msvcrt first among the DLLs: the C library functions the link-time pass adds (calloc, memchr
# ...) are then taken from it among the others. ld 2.40 loses library members that the pass
# adds at the end of its file list (and then crashes writing the base relocations), so the
# programs must not need libgcc after it either: 64-bit divisions go through divide_u64.
target_link_libraries(setup_base PUBLIC msvcrt shell32 gdi32 user32 advapi32 kernel32)

# Everything of the setup program except its entry point, so the unit tests link it too.
file(GLOB SETUP_SOURCES CONFIGURE_DEPENDS ${TOP}/setup/*/*.cpp)
list(FILTER SETUP_SOURCES EXCLUDE REGEX ".*/setup/frame/winmain\\.cpp$")
list(FILTER SETUP_SOURCES EXCLUDE REGEX ".*/setup/base/.*")
add_library(setup_core STATIC ${SETUP_SOURCES})
target_compile_options(setup_core PRIVATE ${SETUP_FLAGS})
target_compile_definitions(setup_core PUBLIC ${SETUP_DEFS})
target_include_directories(setup_core PUBLIC ${TOP} ${TOP}/setup)
target_link_libraries(setup_core PUBLIC setup_base bz2_static zinflate_static
    msvcrt ole32 shell32 comctl32 comdlg32 gdi32 user32 advapi32 kernel32)

add_executable(stub WIN32 ${TOP}/setup/frame/winmain.cpp ${TOP}/setup/resources/setup.rc)
target_compile_options(stub PRIVATE ${SETUP_FLAGS})
target_link_libraries(stub PRIVATE setup_core)
program_entry(stub setup_entry)
set_target_properties(stub PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${BIN_DIR} OUTPUT_NAME stub)

# The uninstaller: its own program beside the setup program, on the format and the setup
# program's base layer only. Everything but its entry point is a library for the unit tests.
file(GLOB UNINSTALL_SOURCES CONFIGURE_DEPENDS ${TOP}/uninstall/*.cpp)
list(FILTER UNINSTALL_SOURCES EXCLUDE REGEX ".*/uninstall/winmain\\.cpp$")
add_library(uninstall_core STATIC ${UNINSTALL_SOURCES})
target_compile_options(uninstall_core PRIVATE ${SETUP_FLAGS})
target_link_libraries(uninstall_core PUBLIC setup_base)
add_executable(uninstall WIN32 ${TOP}/uninstall/winmain.cpp ${TOP}/uninstall/resources/uninstall.rc)
target_compile_options(uninstall PRIVATE ${SETUP_FLAGS})
target_link_libraries(uninstall PRIVATE uninstall_core)
program_entry(uninstall uninstall_entry)
set_target_properties(uninstall PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${BIN_DIR} OUTPUT_NAME uninstall)

# The extraction benchmark's reference built for Windows (bench/install.sh).
add_executable(inflate_reference ${TOP}/bench/inflate_reference.c)
target_compile_options(inflate_reference PRIVATE -O2)
target_link_libraries(inflate_reference PRIVATE ${ZLIB_STATIC})
target_link_options(inflate_reference PRIVATE -static -s -fno-lto)
set_target_properties(inflate_reference PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)

# ---- Tests under Wine ----
set(WINE_RUN ${TOP}/tests/wine/wine-run.sh)
set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_RUN})
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The archive-writing library, cross-compiled so unit tests write their fixtures in process.
file(GLOB WRITER_SOURCES CONFIGURE_DEPENDS ${TOP}/mksetup/lib/*.cpp)
add_library(writer_win STATIC ${WRITER_SOURCES})
target_include_directories(writer_win PUBLIC ${TOP} ${TOP}/mksetup/lib)
target_link_libraries(writer_win PUBLIC bz2_static ${ZLIB_STATIC})

# The authoring tool for Windows (mksetup.exe); not run by the tests. toml11 is taken from the
# host's headers through a folder that holds only it, so no other host header is seen.
set(TOML_INCLUDE ${CMAKE_BINARY_DIR}/toml-include)
file(MAKE_DIRECTORY ${TOML_INCLUDE})
file(CREATE_LINK /usr/include/toml.hpp ${TOML_INCLUDE}/toml.hpp SYMBOLIC)
file(CREATE_LINK /usr/include/toml ${TOML_INCLUDE}/toml SYMBOLIC)
file(GLOB TOOL_SOURCES CONFIGURE_DEPENDS ${TOP}/mksetup/tool/*.cpp)
include(${TOP}/cmake/embed.cmake)
embed_files(${CMAKE_BINARY_DIR}/default_pictures.cpp kDefaultSidePicture ${TOP}/mksetup/tool/pictures/side.bmp
            kDefaultBandPicture ${TOP}/mksetup/tool/pictures/band.bmp)
add_executable(mksetup ${TOOL_SOURCES} ${CMAKE_BINARY_DIR}/default_pictures.cpp)
target_include_directories(mksetup PRIVATE ${TOP}/mksetup/tool)
target_include_directories(mksetup SYSTEM PRIVATE ${TOML_INCLUDE})
target_link_libraries(mksetup PRIVATE writer_win)
target_link_options(mksetup PRIVATE -static -s -fno-lto)
set_target_properties(mksetup PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${BIN_DIR} OUTPUT_NAME mksetup)

# One unit-test executable per subsystem folder that has tests.
file(GLOB UNIT_DIRS LIST_DIRECTORIES true ${TOP}/tests/unit/*)
foreach(dir ${UNIT_DIRS})
  if(IS_DIRECTORY ${dir} AND NOT dir MATCHES "/support$")
    get_filename_component(sub ${dir} NAME)
    file(GLOB unit_sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(unit_sources)
      # With the program's resources, so windows and dialogs are made from the real templates.
      add_executable(unit_${sub} ${unit_sources} ${TOP}/tests/unit/support/unit_support.cpp
          ${TOP}/setup/resources/setup.rc)
      target_include_directories(unit_${sub} PRIVATE ${TOP}/tests/unit)
      target_link_libraries(unit_${sub} PRIVATE setup_core writer_win gtest gtest_main)
      if(sub STREQUAL "uninstall")
        target_link_libraries(unit_${sub} PRIVATE uninstall_core)
      endif()
      target_link_options(unit_${sub} PRIVATE -static -fno-lto)
      target_compile_definitions(unit_${sub} PRIVATE TEST_TOOLS_DIR="${CMAKE_BINARY_DIR}/tools")
      add_test(NAME unit_${sub} COMMAND unit_${sub})
      set_tests_properties(unit_${sub} PROPERTIES TIMEOUT 600)
    endif()
  endif()
endforeach()

# Test tools: the window driver, the probe, and fixture DLLs.
file(GLOB TOOL_SOURCES CONFIGURE_DEPENDS ${TOP}/tests/tools/*.c)
foreach(src ${TOOL_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_compile_definitions(${name} PRIVATE ${SETUP_DEFS})
  target_link_options(${name} PRIVATE -static -s -fno-lto)
  target_link_libraries(${name} PRIVATE user32 gdi32 advapi32 shell32 ole32)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
endforeach()
# Test tools that run parts of the setup program itself in a process of their own (C++,
# linked with setup_core), e.g. to see what it detects under an emulated Windows version.
file(GLOB CORE_TOOL_SOURCES CONFIGURE_DEPENDS ${TOP}/tests/tools/*.cpp)
foreach(src ${CORE_TOOL_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE setup_core)
  target_link_options(${name} PRIVATE -static -s -fno-lto)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
endforeach()
file(GLOB MODULE_SOURCES CONFIGURE_DEPENDS ${TOP}/tests/fixtures/modules/*.c)
foreach(src ${MODULE_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_library(${name} SHARED ${src} ${TOP}/tests/fixtures/modules/${name}.def)
  set_target_properties(${name} PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  target_link_options(${name} PRIVATE -static -s -Wl,--enable-stdcall-fixup)
endforeach()
