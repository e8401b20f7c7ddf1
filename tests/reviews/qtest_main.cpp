// Runs the review window suites in one program, so that the web engine (which wants its
// environment before the application exists) starts only once.

#include "own_network.h"
#include "qtest_suites.h"
#include "web_trust.h"

#include "ui/web_engine_env.h"

#include <QApplication>

#include <cstdlib>
#include <memory>

namespace qv::test {

WebTrust*& web_trust()
{
    static WebTrust* trust = nullptr;
    return trust;
}

} // namespace qv::test

int main(int argc, char** argv)
{
    qv::test::set_up_port_443();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const char* support = std::getenv("QUORVIX_TEST_SUPPORT");
    auto trust = std::make_unique<qv::test::WebTrust>(support ? support : QUORVIX_TEST_SUPPORT_DIR);
    qv::test::web_trust() = trust.get();
    qv::ui::prepare_web_engine_environment();

    QApplication app(argc, argv);
    int failed = 0;
    failed += run_page_event_tests(argc, argv);
    failed += run_extraction_tick_tests(argc, argv);
    failed += run_end_to_end_tests(argc, argv);
    failed += run_review_pages_tests(argc, argv);
    qv::test::web_trust() = nullptr;
    return failed == 0 ? 0 : 1;
}
