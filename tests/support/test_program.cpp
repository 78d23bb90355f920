/*
 * Static TestProgram objects fill a name-to-entry map before main runs; main then runs the entry
 * matching its own file name, or lists the names and returns 2.
 */
#include "test_program.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

namespace lumora::test {
namespace {

std::map<std::string, TestEntry>& programs()
{
    // Built on first use, because registrations in other source files may run before this file's
    // own statics are initialised.
    static std::map<std::string, TestEntry> registered;
    return registered;
}

} // namespace

TestProgram::TestProgram(const char* sourceFile, TestEntry entry)
{
    programs().emplace(std::filesystem::path(sourceFile).stem().string(), entry);
}

} // namespace lumora::test

int main(int argc, char** argv)
{
    const std::string name = std::filesystem::path(argv[0]).filename().string();
    const auto program = lumora::test::programs().find(name);
    if (program != lumora::test::programs().end())
        return program->second(argc, argv);
    std::fprintf(stderr, "%s: run one of its test programs through the link named after it:\n", argv[0]);
    for (const auto& [registered, entry] : lumora::test::programs())
        std::fprintf(stderr, "  %s\n", registered.c_str());
    return 2;
}
