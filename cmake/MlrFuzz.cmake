# The fuzz targets alone, with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build folder of their own (scripts/fuzz makes it):
#
#   cmake -S . -B build-fuzz -G Ninja -DMLR_FUZZ=ON -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
#
# Each target is built from the few sources its reader needs, compiled here with the
# sanitizers, and not from the program's libraries: that keeps the build short enough for
# every CI run. Targets land in build-fuzz/fuzz/.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "The fuzz targets need clang (configure with -DCMAKE_CXX_COMPILER=clang++-14)")
endif()

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(FUZZ_ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(FUZZ_HTML REQUIRED IMPORTED_TARGET gumbo uchardet)
pkg_check_modules(FUZZ_ZIP REQUIRED IMPORTED_TARGET libzip)
find_library(FUZZ_CHMLIB NAMES chm REQUIRED)
find_path(FUZZ_CHMLIB_INCLUDE chm_lib.h REQUIRED)

set(CMAKE_AUTOMOC ON)
# Optimised a little (the fuzzer's speed), line tables for the reports, every sanitizer
# report fatal so that it counts as a crash.
set(_mlr_san -fsanitize=address,undefined -fno-sanitize-recover=all)
add_compile_options(-O1 -gline-tables-only -fno-omit-frame-pointer ${_mlr_san} -fsanitize=fuzzer-no-link)
add_link_options(${_mlr_san})
set(MLR_FUZZ_DIR "${CMAKE_BINARY_DIR}/fuzz")
set(_r "${PROJECT_SOURCE_DIR}")

# mlr_fuzz_lib(NAME SOURCES... [DEPS targets...]): sources of the program, sanitized.
function(mlr_fuzz_lib name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# mlr_fuzz_target(NAME SOURCE [DEPS targets...]): one libFuzzer program.
function(mlr_fuzz_target name source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${name} "${source}" "${PROJECT_SOURCE_DIR}/fuzz/FuzzSupport.h" "${PROJECT_SOURCE_DIR}/fuzz/FuzzRichText.h")
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${MLR_FUZZ_DIR}")
endfunction()

file(GLOB _common_srcs "${_r}/libs/common/*.cpp")
mlr_fuzz_lib(fz_common SOURCES ${_common_srcs} DEPS Qt6::Core PkgConfig::FUZZ_ICU)
target_compile_definitions(fz_common PUBLIC MLR_PROGRAM_VERSION="${PROJECT_VERSION}")
mlr_fuzz_lib(fz_ini SOURCES ${_r}/libs/platform/ini/MlrIniFile.cpp DEPS fz_common)
mlr_fuzz_lib(fz_zip SOURCES ${_r}/libs/platform/zip/ZipReader.cpp DEPS fz_common PkgConfig::FUZZ_ZIP)
set(_rt "${_r}/libs/platform/richtext")
mlr_fuzz_lib(fz_richtext_styles SOURCES
  ${_rt}/RichStyleEntries.cpp ${_rt}/RichStyleTemplates.cpp ${_rt}/RichStyle.cpp DEPS fz_ini)
mlr_fuzz_lib(fz_richtext SOURCES
  ${_rt}/RichTextFormats.cpp ${_rt}/RichPaint.cpp ${_rt}/RichDocument.cpp ${_rt}/RichGraphic.cpp
  ${_rt}/RichStream.cpp ${_rt}/RichTables.cpp ${_rt}/RichLists.cpp
  ${_rt}/RichRtfReader.cpp ${_rt}/RichHtmlReader.cpp ${_r}/libs/platform/html/MlrHtmlParse.cpp
  DEPS fz_richtext_styles Qt6::Gui PkgConfig::FUZZ_ICU PkgConfig::FUZZ_HTML)

mlr_fuzz_target(fuzz_rich_stream ${_rt}/fuzz_rich_stream.cpp DEPS fz_richtext)
mlr_fuzz_target(fuzz_rich_rtf ${_rt}/fuzz_rich_rtf.cpp DEPS fz_richtext)
mlr_fuzz_target(fuzz_rich_html ${_rt}/fuzz_rich_html.cpp DEPS fz_richtext)
mlr_fuzz_target(fuzz_html_tokenizer ${_r}/libs/platform/htmlparser/fuzz_html_tokenizer.cpp DEPS Qt6::Core)
target_sources(fuzz_html_tokenizer PRIVATE ${_r}/libs/platform/htmlparser/HtmlTokenizer.cpp)
mlr_fuzz_target(fuzz_zip_reader ${_r}/libs/platform/zip/fuzz_zip_reader.cpp DEPS fz_zip)
mlr_fuzz_target(fuzz_epub_xml ${_r}/libs/import/fuzz_epub_xml.cpp DEPS Qt6::Core)
target_sources(fuzz_epub_xml PRIVATE ${_r}/libs/import/MlrImportXml.cpp)
mlr_fuzz_target(fuzz_chm_extract ${_r}/app/mlr-chmextract/fuzz_chm_extract.cpp DEPS fz_zip "${FUZZ_CHMLIB}")
target_include_directories(fuzz_chm_extract PRIVATE "${FUZZ_CHMLIB_INCLUDE}")
file(GLOB _hlp_srcs "${_r}/libs/platform/winhelp/Hlp*.cpp")
mlr_fuzz_target(fuzz_hlp_decoder ${_r}/libs/platform/winhelp/fuzz_hlp_decoder.cpp DEPS Qt6::Core PkgConfig::FUZZ_ICU)
target_sources(fuzz_hlp_decoder PRIVATE ${_hlp_srcs})
mlr_fuzz_target(fuzz_ini_reader ${_r}/libs/platform/ini/fuzz_ini_reader.cpp DEPS fz_richtext_styles)
file(GLOB _script_srcs "${_r}/libs/platform/script/Script*.cpp")
mlr_fuzz_target(fuzz_script_compiler ${_r}/libs/platform/script/fuzz_script_compiler.cpp DEPS Qt6::Core)
target_sources(fuzz_script_compiler PRIVATE ${_script_srcs})
mlr_fuzz_target(fuzz_rpc_codec ${_r}/libs/platform/rpc/fuzz_rpc_codec.cpp DEPS fz_common ZLIB::ZLIB)
target_sources(fuzz_rpc_codec PRIVATE ${_r}/libs/platform/rpc/RpcCodec.cpp ${_r}/libs/platform/rpc/RpcMessage.cpp)
mlr_fuzz_target(fuzz_data_streams ${_r}/libs/platform/dataset/fuzz_data_streams.cpp DEPS fz_common)
target_sources(fuzz_data_streams PRIVATE ${_r}/libs/platform/dataset/DataStreams.cpp ${_r}/libs/platform/dataset/DataTypes.cpp)
mlr_fuzz_target(fuzz_topics_payload ${_r}/libs/content/fuzz_topics_payload.cpp DEPS fz_common)
target_sources(fuzz_topics_payload PRIVATE ${_r}/libs/content/TMlrTopicsCopy.cpp)

mlr_collect_targets("${PROJECT_SOURCE_DIR}" _fuzz_targets)
mlr_moc_headers_alone(${_fuzz_targets})
