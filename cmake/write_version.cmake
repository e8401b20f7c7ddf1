# Run at every build (cmake -P): writes the program's version into a source file and a
# text file for the package, touching neither when the version has not changed.
#   -DSOURCE_DIR=<repository> -DBASE_VERSION=<x.y.z> -DAPP_ID=<app id> -DOUTPUT_SOURCE=<.cpp>
#   -DOUTPUT_TEXT=<.txt>
#
# The version is the project's own (CMakeLists.txt), followed in a git checkout by the
# commit's time (UTC) and hash, so that a build between releases never claims to be the
# release and successive snapshots sort in commit order for dpkg and apt (a bare hash
# does not): 0.1.0~git20261213.094500.6d0a392 before the release's tag v0.1.0 exists,
# 0.1.0+git20261214.101500.8e1f2a3 after it, ".dirty" added for uncommitted changes.
# A checkout sitting on the release's tag and a source tree without git give the plain
# 0.1.0.
set(version "${BASE_VERSION}")
find_program(GIT_COMMAND git)
if(GIT_COMMAND AND EXISTS "${SOURCE_DIR}/.git")
  set(ENV{TZ} UTC0)
  execute_process(COMMAND "${GIT_COMMAND}" -C "${SOURCE_DIR}" log -1 --format=%cd.%h
      --date=format-local:%Y%m%d.%H%M%S
    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND commit MATCHES "^[0-9]+\\.[0-9]+\\.[0-9a-f]+$")
    execute_process(COMMAND "${GIT_COMMAND}" -C "${SOURCE_DIR}" describe --tags --exact-match
        --match "v${BASE_VERSION}" HEAD
      RESULT_VARIABLE not_on_tag OUTPUT_QUIET ERROR_QUIET)
    execute_process(COMMAND "${GIT_COMMAND}" -C "${SOURCE_DIR}" describe --tags --match "v${BASE_VERSION}" HEAD
      RESULT_VARIABLE before_tag OUTPUT_QUIET ERROR_QUIET)
    execute_process(COMMAND "${GIT_COMMAND}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
      OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    set(dirty "")
    if(NOT changes STREQUAL "")
      set(dirty ".dirty")
    endif()
    if(before_tag)
      # "~" sorts before the release itself.
      set(version "${BASE_VERSION}~git${commit}${dirty}")
    elseif(not_on_tag OR NOT dirty STREQUAL "")
      set(version "${BASE_VERSION}+git${commit}${dirty}")
    endif()
  endif()
endif()

file(WRITE "${OUTPUT_SOURCE}.new"
  "// Written by cmake/write_version.cmake at build time.\n"
  "#include \"common/version.h\"\n\n"
  "namespace qv {\n\n"
  "std::string_view program_version()\n{\n    return \"${version}\";\n}\n\n"
  "std::string_view program_app_id()\n{\n    return \"${APP_ID}\";\n}\n\n"
  "} // namespace qv\n")
file(COPY_FILE "${OUTPUT_SOURCE}.new" "${OUTPUT_SOURCE}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT_SOURCE}.new")
file(WRITE "${OUTPUT_TEXT}.new" "${version}\n")
file(COPY_FILE "${OUTPUT_TEXT}.new" "${OUTPUT_TEXT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT_TEXT}.new")
