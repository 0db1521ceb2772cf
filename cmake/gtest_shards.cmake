# tockwheel_add_gtest(TARGET PREFIX SHARDS [ENVIRONMENT VAR=VALUE ...] [PROPERTIES ...]): registers a GoogleTest binary
# with CTest as SHARDS tests named PREFIX.shard-N-of-SHARDS, each running its share of the
# binary's tests (GoogleTest's own sharding). One process per test case would start the
# binary, and under the sanitizers map its shadow memory, some 270 times a run: that cost
# more than the tests themselves. A failing shard prints the names of its failed tests;
# `TARGET --gtest_filter=...` runs one of them alone. A shard in which a test skipped itself
# counts as skipped, so that CTest's summary (and the CI log) names it instead of a pass.
function(tockwheel_add_gtest target prefix shards)
  cmake_parse_arguments(PARSE_ARGV 3 ARG "" "" "ENVIRONMENT;PROPERTIES")
  foreach(index RANGE 1 ${shards})
    math(EXPR zero_based "${index} - 1")
    set(name "${prefix}.shard-${index}-of-${shards}")
    add_test(NAME ${name} COMMAND $<TARGET_FILE:${target}> --gtest_brief=1
             WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>)
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${zero_based};${ARG_ENVIRONMENT}"
      SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
      ${ARG_PROPERTIES})
  endforeach()
endfunction()
