// Sorting 100,000 rows by a text column through VListCtrl next to a plain std::sort of the same
// texts with the rows' comparison, filling the owner-data list with them, and a hit of the icon
// cache for a known extension.
// Run: ./run wine "$PWD/build/bin/commonwin_bench.exe"
#include <IconCache.h>
#include <VListCtrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;
const int kRows = 100000;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The best of a few runs: the machine is shared.
template <class Prepare, class Run>
double bestOf(int runs, Prepare prepare, Run run)
{
    // Starts above any time a run can take, so the first run replaces it.
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        // Outside the timed span: every run gets its input restored here, since a second sort of
        // already sorted rows would measure something else.
        prepare();
        auto start = Clock::now();
        run();
        best = std::min(best, millisecondsSince(start));
    }
    return best;
}

class FileRow : public VListCtrlItem
{
public:
    explicit FileRow(const std::wstring &name) : m_name(name) {}
    void mvGetText(int column, wchar_t *buffer, int size) override
    {
        // Copies at most size - 1 characters and ends the text with a null, so a longer name is
        // cut rather than written past the buffer.
        lstrcpynW(buffer, column == 0 ? m_name.c_str() : L"\\Vault\\Parts", size);
    }

private:
    std::wstring m_name;
};

// File names as a vault holds them: mixed case, shuffled.
std::vector<std::wstring> fileNames()
{
    std::vector<std::wstring> names;
    // The fixed seed gives the same names in every run of the program, which keeps results
    // comparable.
    std::mt19937 random(11);
    for (int i = 0; i < kRows; ++i) {
        wchar_t name[64];
        // Every third name starts in lower case: i = 0 gives "frame-<number>-A", i = 1 gives
        // "Bracket-<number>-B". An ordinal sort puts all the capitals first, a sort that ignores
        // case does not.
        _snwprintf(name, 64, L"%s-%05u-%c.kdxprt", i % 3 ? L"Bracket" : L"frame", unsigned(random() % 100000),
                   L'A' + i % 26);
        names.push_back(name);
    }
    return names;
}

const char *verdict(bool met)
{
    return met ? "met" : "NOT met";
}

} // namespace

int main()
{
    std::vector<std::wstring> names = fileNames();
    std::mt19937 random(7);

    std::vector<std::wstring> keys;
    double plain = bestOf(
        5, [&] { keys = names; },
        [&] {
            std::sort(keys.begin(), keys.end(),
                      [](const std::wstring &a, const std::wstring &b) {
                          // A failed comparison returns 0 and so counts as "not less", as an equal
                          // pair does.
                          return CompareStringW(GetThreadLocale(), NORM_IGNORECASE, a.c_str(), int(a.size()), b.c_str(),
                                                int(b.size())) == CSTR_LESS_THAN;
                      });
        });

    // Compares bare character codes without the locale, which shows how much of the plain sort's
    // time goes into CompareStringW.
    double ordinal = bestOf(
        5, [&] { keys = names; }, [&] { std::sort(keys.begin(), keys.end()); });

    CWnd host;
    host.CreateEx(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, CRect(0, 0, 600, 400), nullptr, 0);
    VListCtrl list;
    // With LVS_OWNERDATA the control keeps only a row count and asks for texts when it draws; the
    // rows themselves live in maItems.
    list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, CRect(0, 0, 580, 380), &host, 100);
    list.InsertColumn(0, L"File", LVCFMT_LEFT, 300);
    list.InsertColumn(1, L"Folder", LVCFMT_LEFT, 200);

    double fill = bestOf(
        3,
        [&] {
            // Gives back the reference that the previous fill took on each row. Before the first
            // fill the list is empty and the loop does nothing.
            for (INT_PTR i = 0; i < list.maItems.GetSize(); ++i)
                list.maItems[i]->Release();
            list.maItems.RemoveAll();
            list.SetItemCountEx(0);
        },
        [&] {
            // Size zero with a grow step of kRows: room for all rows is made at once instead of in
            // many regrowths.
            list.maItems.SetSize(0, kRows);
            for (const std::wstring &name : names) {
                FileRow *row = new FileRow(name);
                row->AddRef();
                list.maItems.Add(row);
            }
            list.SetItemCountEx(kRows, LVSICF_NOINVALIDATEALL);
            list.SendMessage(VLM_REFRESH); // the list asks for the rows it shows
        });

    // Relies on the last fill having left the list full. The shuffle swaps only pointers, so no
    // reference count changes, and the generator runs on, so each run sorts another order.
    double sorted = bestOf(
        5, [&] { std::shuffle(list.maItems.GetData(), list.maItems.GetData() + list.maItems.GetSize(), random); },
        [&] { list.mvSort(1); });

    // The keys are destroyed at the end of the lambda, so their release is part of the time.
    double keyMaking = bestOf(
        5, [] {}, [&] { VListCtrlSortKeys made(list.maItems.GetData(), list.maItems.GetSize(), 0); });
    IconCache cache;
    // Looks up another .txt name first, so that the timed loop does not include the first lookup
    // of the extension.
    cache.miGetIconForFileName(L"C:\\Vault\\Notes\\first.txt");
    const int hits = 1000000;
    auto start = Clock::now();
    for (int i = 0; i < hits; ++i)
        cache.miGetIconForFileName(L"C:\\Vault\\Notes\\readme.txt");
    // Milliseconds for all hits turned into microseconds for one: 500 ms over 1,000,000 hits is
    // 0.5 us.
    double hit = millisecondsSince(start) * 1000.0 / hits;

    printf("rows: %d\n", kRows);
    printf("plain std::sort, ordinal order     %8.1f ms  (for scale)\n", ordinal);
    printf("plain std::sort, the rows' order   %8.1f ms  (case ignored, as the rows compare)\n", plain);
    printf("sort through the control           %8.1f ms  (%.2f x the plain sort; target under 100 ms: target %s)\n",
           sorted, sorted / plain, verdict(sorted < 100));
    printf("  of which the rows' sort keys     %8.1f ms\n", keyMaking);
    printf("fill the owner-data list           %8.1f ms\n", fill);
    printf("icon cache hit, known extension    %8.3f us  (target under 1 us: target %s)\n", hit, verdict(hit < 1.0));
    host.DestroyWindow();
    return 0;
}
