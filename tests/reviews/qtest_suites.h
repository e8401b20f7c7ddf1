#pragma once
// The QtTest suites of the review windows, run one after the other by qtest_main.cpp.

int run_page_event_tests(int argc, char** argv);
int run_extraction_tick_tests(int argc, char** argv);
int run_end_to_end_tests(int argc, char** argv);
int run_review_pages_tests(int argc, char** argv);
