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

} // namespace lumora::test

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
