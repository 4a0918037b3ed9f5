// Throughput of the stored-action path (hexadecimal text to action objects and back) next to a
// plain memory copy of the same text, and the cost of expanding a text full of variables.
// Run: ./run wine build/bin/vusk_bench.exe (with BUILD_DIR set to an absolute build folder)
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Action.h"
#include "ActionData.h"
#include "ActionStore.h"
#include "Cmd.h"
#include "CmdFactory.h"
#include "HexStringFile.h"
#include "VarHandler.h"
#include "Variable.h"
#include "VaultBench.h"

namespace
{
typedef std::chrono::steady_clock Clock;

double secondsOf(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Runs the operation until half a second has passed; the seconds of one run.
template <class F> double timeOf(F operation)
{
    // The clock is checked after each run, so there is at least one run and the division is
    // defined. An operation of 0.2 s runs three times, stopping at 0.6 s, and the result is 0.2 s.
    int runs = 0;
    auto start = Clock::now();
    do {
        operation();
        runs++;
    } while (Clock::now() - start < std::chrono::milliseconds(500));
    return secondsOf(Clock::now() - start) / runs;
}

// 1,000 actions of 20 commands each, read from a stream written here.
CString storedText()
{
    HexStringFile file;
    {
        CArchive ar(&file, CArchive::store);
        // The archive stores bare values without names, so order and type of every field must
        // match what the reader takes in; one wrong type shifts all that follows. The 1000 must
        // equal the loop's bound.
        ar << -3302 << 1000;
        for (int a = 0; a < 1000; a++) {
            // The closing 20 announces the commands that follow and must equal the inner loop's
            // bound.
            ar << 1 << CString(L"Menu\\Action ") << CString(L"Action name") << CString(L"What the action does") << (102 + a)
               << CString(L"") << CString(L"") << CString(L"") << 0 << 0 << 1 << 1 << 1 << 20;
            for (int c = 0; c < 20; c++) {
                // Four kinds in turn give five of each per action. Each starts with its type
                // number, followed by the fields of that kind.
                switch (c % 4) {
                case 0: ar << 19 << CString(L"copy") << CString(L"%DirOfSelectedFile%\\%NameOfSelectedFile%")
                           << CString(L"C:\\Backup\\%NameOfSelectedFile%"); break;
                case 1: ar << 8 << CString(L"jump") << 1 << CString(L"Done") << CString(L"%Answer%") << CString(L"Yes") << 1; break;
                case 2: ar << 3 << CString(L"msg") << CString(L"Copied %NameOfSelectedFile% to the backup folder."); break;
                default: ar << 2 << CString(L"Done"); break;
                }
            }
            // One variable, Answer, the name the jump commands above refer to.
            ar << 1 << CString(L"Answer") << 116 << CString(L"") << CString(L"");
        }
        // Writes out what the archive still buffers; the hexadecimal text is taken from the file
        // only after this.
        ar.Close();
    }
    return file.moSaveHex();
}

void report(const char *what, double bytes, double seconds, double copySeconds)
{
    // A copy of 1 ms against an operation of 4 ms prints as 25%. Megabytes are decimal here.
    printf("%-40s %9.1f MB/s  (%5.1f%% of the memory copy)\n", what, bytes / seconds / 1e6, 100 * copySeconds / seconds);
}
} // namespace

int main()
{
    CString text = storedText();
    // Counts UTF-16 bytes without the terminator. All rates for the stored text use this size, not
    // the smaller decoded one.
    const double textBytes = text.GetLength() * sizeof(wchar_t);
    printf("stored text: %d characters (%.1f MB as UTF-16), 1000 actions of 20 commands\n", text.GetLength(),
           textBytes / 1e6);

    std::vector<wchar_t> copy(text.GetLength() + 1);
    double copySeconds = timeOf([&] { memcpy(copy.data(), text.GetString(), size_t(textBytes)); });
    printf("%-40s %9.1f MB/s\n", "memory copy of the text", textBytes / copySeconds / 1e6);

    HexStringFile file;
    double decodeSeconds = timeOf([&] { file.mbLoadHex(text); });
    report("hexadecimal decoding", textBytes, decodeSeconds, copySeconds);

    // Kept outside the timing because the save below writes these actions back. All runs load into
    // this one store, so the comparison after the save also shows whether repeated loads leave a
    // single set.
    ActionStore store;
    double loadSeconds = timeOf([&] {
        HexStringFile in;
        in.mbLoadHex(text);
        CArchive ar(&in, CArchive::load, 4096);
        store.mvSerializeActions(ar);
    });
    report("whole load (text to actions)", textBytes, loadSeconds, copySeconds);

    CString saved;
    // The archive's mode makes the same method write instead of read. The archive must be closed
    // before the text is taken, or its last buffered bytes would be missing.
    double saveSeconds = timeOf([&] {
        HexStringFile out;
        CArchive ar(&out, CArchive::store, 4096);
        store.mvSerializeActions(ar);
        ar.Close();
        saved = out.moSaveHex();
    });
    report("whole save (actions to text)", textBytes, saveSeconds, copySeconds);
    printf("saved text %s the stored one\n", saved == text ? "equals" : "DIFFERS FROM");

    // A 4 KB text with 100 references to action variables and a string function.
    Action action;
    // Makes VarA to VarT, alternating runtime and static string. VarA, VarF, VarK and VarP hold
    // references to VarB and VarD, whose own values are plain, so nesting ends after one level.
    for (int v = 0; v < 20; v++) {
        auto *variable = new Variable;
        variable->mvSetName(CString(L"Var") + CString(wchar_t(L'A' + v)));
        variable->mvSetType(v % 2 ? Variable::e_StaticString : Variable::e_Runtime);
        variable->mvSetValue(v % 5 ? L"value & more" : L"%VarB%-%VarD%");
        action.mVariables.AddTail(variable);
    }
    CString sample = L"LEFT(";
    // 100 references over 20 names use each variable five times, so 20 of them lead to a nested
    // expansion.
    for (int r = 0; r < 100; r++)
        sample += CString(L"%Var") + CString(wchar_t(L'A' + r % 20)) + L"% padding text to fill the four kilobytes.";
    while (sample.GetLength() < 4090)
        sample += L' ';
    sample += L", 3000)";
    // Only the owner is set, with no vault or files, so the text may refer only to the action's
    // own variables.
    ActionData run;
    run.mpOwner = &action;
    VarHandler handler(run);
    CString expanded;
    double expandSeconds = timeOf([&] { expanded = handler.moExpandVariables(sample, true); });
    printf("%-40s %9.1f us per text (%.1f MB/s of input, %d characters out)\n", "expansion of 4 KB, 100 references",
           expandSeconds * 1e6, sample.GetLength() * sizeof(wchar_t) / expandSeconds / 1e6, expanded.GetLength());

    // The same limit as the printed 10%: a copy of 2 ms allows up to 20 ms of decoding.
    bool decodeOk = decodeSeconds <= 10 * copySeconds;
    bool loadOk = textBytes / loadSeconds >= 200e6;
    printf("hex decoding: %.1f%% of the memory copy (target at least 10%%): target %s\n",
           100 * copySeconds / decodeSeconds, decodeOk ? "met" : "missed");
    printf("whole load: %.1f MB/s of hex text (target at least 200 MB/s): target %s\n", textBytes / loadSeconds / 1e6,
           loadOk ? "met" : "missed");

    // COM must be up before the vault is created and stay up through the menu run. Both functions
    // hold their COM pointers in locals, which are released before OleUninitialize.
    OleInitialize(nullptr);
    double lockSeconds = 0, readSeconds = 0;
    // A negative result is the failure sign, so it is tested before the value is compared with the
    // 0.05 s target.
    double describeSeconds = gdDescribeSeconds(text, lockSeconds, readSeconds);
    if (describeSeconds < 0)
        printf("DescribeAddIn: dispatch.dll or the stand-in vault could not be loaded\n");
    else
        printf("DescribeAddIn with 1,000 stored actions: %.1f ms (whole load alone %.1f ms, the stand-in vault's lock "
               "and unlock %.1f ms, its read of the stored text %.1f ms; target under 50 ms): target %s\n",
               describeSeconds * 1e3, loadSeconds * 1e3, lockSeconds * 1e3, readSeconds * 1e3,
               describeSeconds < 0.05 ? "met" : "missed");
    // Memory the process has not touched yet costs a fault per page, as the read's fresh string does.
    double freshSeconds = timeOf([&] {
        std::vector<wchar_t> fresh(text.GetString(), text.GetString() + text.GetLength());
    });
    printf("%-40s %9.1f ms\n", "copy of the text into fresh memory", freshSeconds * 1e3);
    gvReportMenuRun();
    OleUninitialize();
    // The exit code does not depend on the targets; they are reported only in the printed lines.
    return 0;
}
