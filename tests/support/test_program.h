#pragma once

#include <QtTest>

namespace lumora::test {

using TestEntry = int (*)(int argc, char** argv);

// Test programs are built several to an executable and reached through links named after them:
// the shared main runs the one its own name (argv[0]) names. A program registers under the name
// of the source file that registers it.
struct TestProgram
{
    TestProgram(const char* sourceFile, TestEntry entry);
};

// Under CI (CI=true) the bootstrap has installed everything the tests use.
inline bool inContinuousIntegration() { return qEnvironmentVariable("CI") == QLatin1String("true"); }

} // namespace lumora::test

// Skips a test this machine cannot run for want of something the bootstrap provides (a package,
// root, a device). In CI that is a fault of the machine or the bootstrap: the test fails instead,
// so a suite that tested nothing cannot pass.
#define LUMORA_SKIP_MISSING(reason)                                                                  \
    do {                                                                                             \
        if (lumora::test::inContinuousIntegration())                                                 \
            QFAIL(qPrintable(QStringLiteral("CI lacks what this test needs: ") + QString(reason))); \
        QSKIP(qPrintable(QString(reason)));                                                          \
    } while (false)

// The QTEST_*_MAIN macros of QtTest, as registered programs instead of `main`.
#define LUMORA_TEST_PROGRAM(TestObject, ...)                                                         \
    static int lumoraRun##TestObject(int argc, char** argv)                                          \
    {                                                                                                \
        QTest::Internal::callInitMain<TestObject>();                                                 \
        __VA_ARGS__                                                                                  \
        TestObject tc;                                                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                                                   \
        return QTest::qExec(&tc, argc, argv);                                                        \
    }                                                                                                \
    LUMORA_TEST_ENTRY(lumoraRun##TestObject)

#define LUMORA_TEST_MAIN(TestObject) LUMORA_TEST_PROGRAM(TestObject, QTEST_MAIN_SETUP())
#define LUMORA_TEST_GUILESS_MAIN(TestObject) LUMORA_TEST_PROGRAM(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
#define LUMORA_TEST_APPLESS_MAIN(TestObject) LUMORA_TEST_PROGRAM(TestObject)

// A program with a `main` of its own, renamed to `entry`.
#define LUMORA_TEST_ENTRY(entry) static const lumora::test::TestProgram lumoraProgram_##entry(__FILE__, entry);
