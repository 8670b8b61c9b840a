// A stand-in installer for the Windows download tests: when it runs, it leaves
// "<its own path>.ran" holding the number of arguments it was given, then each
// one. The marker appears whole, moved into place once written.
#include <windows.h>

#include <cstdio>
#include <string>

int main (int argc, char** argv)
{
    std::wstring path (MAX_PATH, L'\0');
    const auto length = ::GetModuleFileNameW (nullptr, path.data(), (DWORD) path.size());

    if (length == 0 || length >= path.size())
        return 1;

    path.resize (length);
    const auto partial = path + L".ran.partial";
    auto* marker = ::_wfopen (partial.c_str(), L"w");

    if (marker == nullptr)
        return 1;

    std::fprintf (marker, "%d\n", argc - 1);

    for (int i = 1; i < argc; ++i)
        std::fprintf (marker, "%s\n", argv[i]);

    if (std::fclose (marker) != 0)
        return 1;

    return ::MoveFileExW (partial.c_str(), (path + L".ran").c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
