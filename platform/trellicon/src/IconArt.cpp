/*
 * Draws the named and numbered icons as vector figures with GDI+. A number leads to a name or, for
 * two of them, straight to a drawing; the name is looked up in a table, and the function found
 * there puts the picture together from small helpers for polygons, lines, discs and text. The
 * figures are laid out in a square of 16 by 16 units with y running down, so the Graphics handed
 * in must already carry the scale for the wanted size. Later shapes cover earlier ones, which
 * makes the order of the drawing calls part of each picture.
 */
#include <functional>
#include <map>
#include <string>
#include "IconArt.h"

using namespace Gdiplus;

namespace trellicon {

namespace {

const Color kOutline(255, 70, 70, 70);
const Color kPaper(255, 255, 255, 255);
const Color kFolder(255, 240, 196, 80);
const Color kVault(255, 60, 120, 200);
const Color kGrey(255, 160, 160, 160);
const Color kGreen(255, 40, 150, 60);
const Color kRed(255, 210, 40, 40);
const Color kBlue(255, 40, 100, 200);
const Color kOrange(255, 235, 140, 30);
const Color kSelected(255, 60, 130, 230);
const Color kPale(255, 215, 215, 215);

// Filled before it is outlined, since the fill would cover the inner half of the line. The pen
// width is in drawing units and so scales with the picture.
void polygon(Graphics &g, std::initializer_list<PointF> points, const Color &fill, const Color &line = kOutline)
{
    SolidBrush brush(fill);
    Pen pen(line, 0.8f);
    g.FillPolygon(&brush, points.begin(), static_cast<INT>(points.size()));
    g.DrawPolygon(&pen, points.begin(), static_cast<INT>(points.size()));
}

// The path stays open, so a closed figure has to repeat its first point. The round caps reach half
// the width beyond the end points.
void lines(Graphics &g, std::initializer_list<PointF> points, const Color &colour, REAL width)
{
    Pen pen(colour, width);
    pen.SetLineJoin(LineJoinRound);
    pen.SetStartCap(LineCapRound);
    pen.SetEndCap(LineCapRound);
    g.DrawLines(&pen, points.begin(), static_cast<INT>(points.size()));
}

void disc(Graphics &g, REAL x, REAL y, REAL r, const Color &fill)
{
    SolidBrush brush(fill);
    Pen pen(kOutline, 0.6f);
    // GDI+ takes the bounding box: centre 11.5 with radius 3.5 spans 8 to 15.
    g.FillEllipse(&brush, x - r, y - r, 2 * r, 2 * r);
    g.DrawEllipse(&pen, x - r, y - r, 2 * r, 2 * r);
}

void label(Graphics &g, const wchar_t *text, const Color &colour, REAL x, REAL y, REAL w, REAL h, REAL size)
{
    FontFamily family(L"Arial");
    Font font(&family, size, FontStyleBold, UnitPixel);
    SolidBrush brush(colour);
    StringFormat format;
    format.SetAlignment(StringAlignmentCenter);
    format.SetLineAlignment(StringAlignmentCenter);
    g.DrawString(text, -1, &font, RectF(x, y, w, h), &format, &brush);
}

void document(Graphics &g, const Color &paper = kPaper)
{
    polygon(g, {{3, 1}, {10, 1}, {13, 4}, {13, 15}, {3, 15}}, paper);
    polygon(g, {{10, 1}, {10, 4}, {13, 4}}, kPale);
}

void documentWith(Graphics &g, const wchar_t *text, const Color &colour)
{
    document(g);
    // The text box starts at y 5, just under the fold, and ends at the page's lower edge.
    label(g, text, colour, 3, 5, 10, 10, 7);
}

void folder(Graphics &g, const Color &colour, bool bOpen)
{
    polygon(g, {{1, 3}, {6, 3}, {7, 5}, {15, 5}, {15, 14}, {1, 14}}, colour);
    // The front flap goes over the back, hides its lower part and leans out to x 16.
    if (bOpen)
        polygon(g, {{3, 8}, {16, 8}, {14, 14}, {1, 14}}, Color(255, 250, 220, 130));
}

void crossMark(Graphics &g, REAL x, REAL y)
{
    disc(g, x, y, 3.5f, kRed);
    // With round caps the strokes reach about 2.7 from the centre (1.5 times the root of 2, plus
    // 0.6), inside the disc's 3.5.
    lines(g, {{x - 1.5f, y - 1.5f}, {x + 1.5f, y + 1.5f}}, kPaper, 1.2f);
    lines(g, {{x + 1.5f, y - 1.5f}, {x - 1.5f, y + 1.5f}}, kPaper, 1.2f);
}

void checkMark(Graphics &g, const Color &colour)
{
    lines(g, {{2.5f, 8.5f}, {6.5f, 12.5f}, {13.5f, 3.5f}}, colour, 2.4f);
}

// An isometric cube; one face may be coloured (visible: 0 top, 1 front, 2 right; hidden: 3 bottom,
// 4 back, 5 left, drawn behind the frame).
void cube(Graphics &g, int nFace, const Color &colour)
{
    // The nearest and the farthest corner of the cube both project to (8, 8), which is why visible
    // and hidden faces share that point.
    const PointF top[] = {{8, 1}, {15, 4.5f}, {8, 8}, {1, 4.5f}};
    const PointF front[] = {{1, 4.5f}, {8, 8}, {8, 15}, {1, 11.5f}};
    const PointF right[] = {{8, 8}, {15, 4.5f}, {15, 11.5f}, {8, 15}};
    const PointF bottom[] = {{1, 11.5f}, {8, 15}, {15, 11.5f}, {8, 8}};
    const PointF back[] = {{8, 1}, {15, 4.5f}, {15, 11.5f}, {8, 8}};
    const PointF left[] = {{1, 4.5f}, {8, 1}, {8, 8}, {1, 11.5f}};
    const PointF *faces[] = {top, front, right, bottom, back, left};
    SolidBrush brush(colour);
    // A hidden face is filled first so that the dashed edges and the frame lie over it. A face of
    // -1 colours nothing; one above 5 would read past the array.
    if (nFace >= 3)
        g.FillPolygon(&brush, faces[nFace], 4);
    Pen pen(kOutline, 0.8f);
    Pen hidden(kGrey, 0.6f);
    hidden.SetDashStyle(DashStyleDash);
    g.DrawLine(&hidden, PointF(8, 8), PointF(8, 1));
    g.DrawLine(&hidden, PointF(8, 8), PointF(1, 11.5f));
    g.DrawLine(&hidden, PointF(8, 8), PointF(15, 11.5f));
    // Visible faces without the colour are left unfilled, so a hidden face shows through them.
    for (int i = 0; i < 3; ++i) {
        if (i == nFace)
            g.FillPolygon(&brush, faces[i], 4);
        g.DrawPolygon(&pen, faces[i], 4);
    }
}

// A solid cube shaded on three sides, flattened for the axonometric kinds.
void shadedCube(Graphics &g, REAL topDepth, REAL skew, const Color &tint)
{
    // The skew moves the middle edge sideways. Depth 3.5 and skew 0 give the corners (8, 1), (15,
    // 4.5) and (8, 8) of the plain cube; depth 2.5 and skew 2.5 put the middle at x 10.5 and the
    // near corner at y 6.
    REAL mid = 8 + skew;
    // Light is halfway to white and dark two thirds of the tint, in whole numbers: a channel of
    // 160 gives 207 and 106.
    Color light(255, (tint.GetR() + 255) / 2, (tint.GetG() + 255) / 2, (tint.GetB() + 255) / 2);
    Color dark(255, tint.GetR() * 2 / 3, tint.GetG() * 2 / 3, tint.GetB() * 2 / 3);
    polygon(g, {{mid, 1}, {15, 1 + topDepth}, {mid, 1 + 2 * topDepth}, {1, 1 + topDepth}}, light);
    polygon(g, {{1, 1 + topDepth}, {mid, 1 + 2 * topDepth}, {mid, 15}, {1, 15 - topDepth}}, tint);
    polygon(g, {{mid, 1 + 2 * topDepth}, {15, 1 + topDepth}, {15, 15 - topDepth}, {mid, 15}}, dark);
}

void printer(Graphics &g)
{
    polygon(g, {{4, 1}, {12, 1}, {12, 6}, {4, 6}}, kPaper);
    polygon(g, {{1, 6}, {15, 6}, {15, 12}, {1, 12}}, kGrey);
    // The printed sheet is drawn after the body, which it overlaps from y 10 to 12.
    polygon(g, {{4, 10}, {12, 10}, {12, 15}, {4, 15}}, kPaper);
    disc(g, 13, 8, 0.8f, kGreen);
}

void workflow(Graphics &g)
{
    // The links come first so that the discs cover their ends.
    lines(g, {{3.5f, 12}, {8, 4}, {12.5f, 12}}, kOutline, 1.2f);
    disc(g, 3.5f, 12, 2.5f, kBlue);
    disc(g, 8, 4, 2.5f, kOrange);
    disc(g, 12.5f, 12, 2.5f, kGreen);
}

using Drawing = std::function<void(Graphics &)>;

// Orders names without regard to case, so "png_file" finds PNG_FILE; two names that differ only in
// case would be one key, the later drawing replacing the earlier.
struct NoCaseLess
{
    bool operator()(const std::wstring &a, const std::wstring &b) const { return _wcsicmp(a.c_str(), b.c_str()) < 0; }
};

const std::map<std::wstring, Drawing, NoCaseLess> &drawings()
{
    // Built on the first call and kept for the process. Each entry holds its drawing steps, which
    // run only when that icon is drawn.
    static const std::map<std::wstring, Drawing, NoCaseLess> table = [] {
        std::map<std::wstring, Drawing, NoCaseLess> t;
        t[L"PNG_FILE"] = [](Graphics &g) { document(g); };
        t[L"PNG_UNKNOWN"] = [](Graphics &g) { documentWith(g, L"?", kGrey); };
        t[L"PNG_FILE_MODIFIED"] = [](Graphics &g) {
            document(g);
            lines(g, {{5, 13}, {12, 6}}, kOrange, 2.2f);
        };
        t[L"PNG_VERSION_NUMBER"] = [](Graphics &g) { documentWith(g, L"#", kBlue); };
        t[L"PNG_LATEST_REVISION"] = [](Graphics &g) {
            documentWith(g, L"R", kGreen);
            lines(g, {{12, 15}, {12, 9}, {10, 11}}, kGreen, 1.2f);
        };
        t[L"PNG_ALL_CARD"] = [](Graphics &g) {
            polygon(g, {{1, 3}, {15, 3}, {15, 13}, {1, 13}}, kPaper);
            for (REAL y : {5.5f, 8.0f, 10.5f})
                lines(g, {{3, y}, {13, y}}, kBlue, 1.0f);
        };
        t[L"PNG_FOLDER_VAULT"] = [](Graphics &g) { folder(g, kVault, false); };
        t[L"PNG_FOLDER_GRAY"] = [](Graphics &g) { folder(g, kGrey, false); };
        t[L"PNG_OPEN_FOLDER_GRAY"] = [](Graphics &g) { folder(g, kGrey, true); };
        t[L"PNG_FOLDER_OFFLINE"] = [](Graphics &g) {
            folder(g, kFolder, false);
            crossMark(g, 11.5f, 11.5f);
        };
        t[L"PNG_OPEN_OFFLINE"] = [](Graphics &g) {
            folder(g, kFolder, true);
            crossMark(g, 11.5f, 11.5f);
        };
        t[L"PNG_CHECK_MARK"] = [](Graphics &g) { checkMark(g, kGreen); };
        t[L"PNG_CONFIG_SELECTED"] = [](Graphics &g) {
            cube(g, -1, kPale);
            checkMark(g, kGreen);
        };
        t[L"PNG_TREE_COLLAPSED"] = [](Graphics &g) { polygon(g, {{5, 3}, {11, 8}, {5, 13}}, kPaper); };
        t[L"PNG_TREE_EXPANDED"] = [](Graphics &g) { polygon(g, {{12, 4}, {12, 12}, {4, 12}}, kOutline); };
        t[L"PNG_COMPUTER"] = [](Graphics &g) {
            polygon(g, {{1, 2}, {15, 2}, {15, 11}, {1, 11}}, kVault);
            polygon(g, {{5, 13}, {11, 13}, {12, 15}, {4, 15}}, kGrey);
        };
        t[L"PNG_LINK"] = [](Graphics &g) {
            Pen pen(kBlue, 1.8f);
            g.DrawEllipse(&pen, 1.5f, 5.0f, 8.0f, 6.0f);
            g.DrawEllipse(&pen, 6.5f, 5.0f, 8.0f, 6.0f);
        };
        t[L"PNG_OVERLAY_LNK_ARROW"] = [](Graphics &g) {
            polygon(g, {{1, 8}, {8, 8}, {8, 15}, {1, 15}}, kPaper);
            lines(g, {{2.5f, 13.5f}, {6.5f, 9.5f}}, kBlue, 1.4f);
            lines(g, {{4, 9.5f}, {6.5f, 9.5f}, {6.5f, 12}}, kBlue, 1.4f);
        };
        t[L"PNG_OVERLAY_SHARED"] = [](Graphics &g) {
            disc(g, 4.5f, 11.5f, 3.5f, kOrange);
            lines(g, {{2.5f, 11.5f}, {6.5f, 11.5f}}, kPaper, 1.2f);
            lines(g, {{4.5f, 9.5f}, {4.5f, 13.5f}}, kPaper, 1.2f);
        };
        t[L"PNG_WORKFLOW"] = [](Graphics &g) { workflow(g); };
        t[L"PNG_IGNORE_PREV_STATE_PARAM"] = [](Graphics &g) {
            workflow(g);
            lines(g, {{2, 14}, {14, 2}}, kRed, 1.8f);
        };
        t[L"PNG_PRINT"] = [](Graphics &g) { printer(g); };
        t[L"PNG_WIN_ERROR"] = [](Graphics &g) { crossMark(g, 8, 8); };
        t[L"PNG_REF_LATEST"] = [](Graphics &g) {
            document(g);
            lines(g, {{8, 13}, {8, 6}}, kGreen, 1.8f);
            lines(g, {{5, 9}, {8, 6}, {11, 9}}, kGreen, 1.8f);
        };
        t[L"PNG_REF_AS_BUILT"] = [](Graphics &g) {
            document(g);
            disc(g, 8, 8, 2.5f, kBlue);
            lines(g, {{8, 10.5f}, {8, 14}}, kOutline, 1.2f);
        };
        t[L"PNG_PART"] = [](Graphics &g) { shadedCube(g, 3.5f, 0, kGrey); };
        t[L"PNG_ASSEMBLY"] = [](Graphics &g) {
            // Each cube gets its own saved state; without the restore the second shift and scale
            // would add to the first, and the caller's transform would be lost. The scale of 0.65
            // takes a corner at 15 to 9.75, and the shift of 5 to 14.75, inside the square.
            GraphicsState state = g.Save();
            g.TranslateTransform(5, 0);
            g.ScaleTransform(0.65f, 0.65f);
            shadedCube(g, 3.5f, 0, kGrey);
            g.Restore(state);
            state = g.Save();
            // The second cube is drawn later, so it lies in front at the lower left.
            g.TranslateTransform(0, 5);
            g.ScaleTransform(0.65f, 0.65f);
            shadedCube(g, 3.5f, 0, kOrange);
            g.Restore(state);
        };
        t[L"PNG_SHEET"] = [](Graphics &g) {
            polygon(g, {{1, 3}, {15, 3}, {15, 13}, {1, 13}}, kPaper);
            polygon(g, {{9, 10}, {15, 10}, {15, 13}, {9, 13}}, kPale);
            lines(g, {{3, 5}, {7, 5}, {7, 9}, {3, 9}, {3, 5}}, kBlue, 0.9f);
        };
        // Views: the orientation images are the unselected state, the view images the selected one.
        struct View
        {
            const wchar_t *name;
            int face;
        } views[] = {{L"TOP", 0}, {L"FRONT", 1}, {L"RIGHT", 2}, {L"BOTTOM", 3}, {L"BACK", 4}, {L"LEFT", 5}};
        // Each view makes two entries, such as PNG_VIEW_TOP and PNG_VIEW_ORIENT_TOP, with the same
        // face in different colours.
        for (const View &v : views) {
            int face = v.face;
            t[std::wstring(L"PNG_VIEW_") + v.name] = [face](Graphics &g) { cube(g, face, kSelected); };
            t[std::wstring(L"PNG_VIEW_ORIENT_") + v.name] = [face](Graphics &g) { cube(g, face, kPale); };
        }
        struct Axonometric
        {
            const wchar_t *name;
            REAL depth;
            REAL skew;
        } kinds[] = {{L"ISOMETRIC", 3.5f, 0}, {L"DIMETRIC", 2.0f, 0}, {L"TRIMETRIC", 2.5f, 2.5f}};
        for (const Axonometric &k : kinds) {
            // Copies for capture by value, as the closures outlive the array and the loop.
            REAL depth = k.depth, skew = k.skew;
            t[std::wstring(L"PNG_VIEW_") + k.name] = [depth, skew](Graphics &g) { shadedCube(g, depth, skew, kSelected); };
            t[std::wstring(L"PNG_VIEW_ORIENT_") + k.name] = [depth, skew](Graphics &g) { shadedCube(g, depth, skew, kGrey); };
        }
        t[L"PNG_DATE_TIME"] = [](Graphics &g) {
            disc(g, 8, 8, 6.5f, kPaper);
            lines(g, {{8, 3.5f}, {8, 8}, {11, 10}}, kBlue, 1.3f);
        };
        return t;
    }();
    return table;
}

void script(Graphics &g)
{
    document(g);
    for (REAL y : {6.0f, 8.5f, 11.0f})
        lines(g, {{5, y}, {11, y}}, kBlue, 1.0f);
}

void pdf3d(Graphics &g)
{
    documentWith(g, L"3D", kRed);
}

} // namespace

bool gbDrawIconById(int nId, Graphics &g)
{
    // Several ids may share a drawing, as 121 and 126 do. Ids 442 and 822 are handled apart below,
    // since their drawings have no name in the table.
    static const std::map<int, const wchar_t *> stock = {
        {120, L"PNG_OPEN_OFFLINE"}, {121, L"PNG_FOLDER_VAULT"}, {122, L"PNG_FOLDER_GRAY"},
        {123, L"PNG_OPEN_FOLDER_GRAY"}, {124, L"PNG_OVERLAY_SHARED"}, {125, L"PNG_FOLDER_OFFLINE"},
        {126, L"PNG_FOLDER_VAULT"}, {127, L"PNG_UNKNOWN"}, {128, L"PNG_COMPUTER"}, {130, L"PNG_LINK"},
        {131, L"PNG_WORKFLOW"}, {257, L"PNG_PRINT"}, {314, L"PNG_IGNORE_PREV_STATE_PARAM"}, {851, L"PNG_UNKNOWN"},
        {986, L"PNG_OVERLAY_LNK_ARROW"},
    };
    if (nId == 442)
        script(g);
    else if (nId == 822)
        pdf3d(g);
    else if (stock.count(nId))
        return gbDrawIcon(stock.at(nId), g);
    else
        return false;
    return true;
}

bool gbDrawIcon(const wchar_t *pszName, Graphics &g)
{
    // A null would otherwise go into the std::wstring key, which must not be built from one.
    if (!pszName)
        return false;
    auto drawing = drawings().find(pszName);
    if (drawing == drawings().end())
        return false;
    // True means the name was found; an unknown name leaves the Graphics untouched.
    drawing->second(g);
    return true;
}

} // namespace trellicon
