# Run at every build (cmake -P): writes the program's version into a source file and a
# text file for the package, touching neither when the version has not changed.
#   -DSOURCE_DIR=<repository> -DBASE_VERSION=<x.y.z> -DOUTPUT_SOURCE=<.cpp> -DOUTPUT_TEXT=<.txt>
#
# The version is the project's own (CMakeLists.txt) followed, in a git checkout, by what
# `git describe` says, so that a build between releases never claims to be the release:
# 0.1.0+git.6d0a392, 0.1.0+git.v0.1.0.3.g6d0a392.dirty. A checkout sitting on the
# release's tag (v0.1.0) and a source tree without git give the plain 0.1.0.
set(version "${BASE_VERSION}")
find_program(GIT_COMMAND git)
if(GIT_COMMAND AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_COMMAND}" -C "${SOURCE_DIR}" describe --tags --always --dirty
    OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND NOT described STREQUAL "" AND NOT described STREQUAL "v${BASE_VERSION}"
     AND NOT described STREQUAL "${BASE_VERSION}")
    # Only characters a Debian version may hold after the "+".
    string(REGEX REPLACE "[^0-9A-Za-z.+~]" "." described "${described}")
    set(version "${BASE_VERSION}+git.${described}")
  endif()
endif()

file(WRITE "${OUTPUT_SOURCE}.new"
  "// Written by cmake/write_version.cmake at build time.\n"
  "#include \"common/version.h\"\n\n"
  "namespace qv {\n\n"
  "std::string_view program_version()\n{\n    return \"${version}\";\n}\n\n"
  "} // namespace qv\n")
file(COPY_FILE "${OUTPUT_SOURCE}.new" "${OUTPUT_SOURCE}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT_SOURCE}.new")
file(WRITE "${OUTPUT_TEXT}.new" "${version}\n")
file(COPY_FILE "${OUTPUT_TEXT}.new" "${OUTPUT_TEXT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT_TEXT}.new")
