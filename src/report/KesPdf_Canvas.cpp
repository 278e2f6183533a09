// The PDF canvas: page description operators into the current page's content stream, shapes as
// Bezier curves, the conversion of metafile logical units to points, arcs and image placement.
#include <cmath>
#include <numbers>

#include "platform/Arith.h"
#include "report/KesPdf_internal.h"

namespace kes {

namespace {

constexpr double kPi = std::numbers::pi;
// Arc steps: the largest piece count tried, the largest error allowed (points) and the
// tolerance under which start and end parameters are taken as equal (a whole ellipse).
constexpr int kArcMaxPieces = 1024;
constexpr double kArcMaxError = 0.5;
constexpr double kArcSameAngle = 1e-11;

// Error estimate of cubic Bezier approximations of elliptic arcs, as published by L. Maisonobe
// ("Drawing an elliptical arc using polylines, quadratic or cubic Bezier curves", 2003): the
// coefficients for b/a below 0.25 and above, and the safety factor.
constexpr double coeffsLow[2][4][4] = {
    {{3.85268, -21.229, -0.330434, 0.0127842},
     {-1.61486, 0.706564, 0.225945, 0.263682},
     {-0.910164, 0.388383, 0.00551445, 0.00671814},
     {-0.630184, 0.192402, 0.0098871, 0.0102527}},
    {{-0.162211, 9.94329, 0.13723, 0.0124084},
     {-0.253135, 0.00187735, 0.0230286, 0.01264},
     {-0.0695069, -0.0437594, 0.0120636, 0.0163087},
     {-0.0328856, -0.00926032, -0.00173573, 0.00527385}}};
constexpr double coeffsHigh[2][4][4] = {
    {{0.0899116, -19.2349, -4.11711, 0.183362},
     {0.138148, -1.45804, 1.32044, 1.38474},
     {0.230903, -0.450262, 0.219963, 0.414038},
     {0.0590565, -0.101062, 0.0430592, 0.0204699}},
    {{0.0164649, 9.89394, 0.0919496, 0.00760802},
     {0.0191603, -0.0322058, 0.0134667, -0.0825018},
     {0.0156192, -0.017535, 0.00326508, -0.228157},
     {-0.0236752, 0.0405821, -0.0173086, 0.176187}}};
constexpr double safety[4] = {0.001, 4.98, 0.207, 0.0067};

// Evaluates (c0*x^2 + c1*x + c2) / (x + c3). With the safety coefficients and x = 1, a circle,
// this is 5.188 / 1.0067, about 5.15.
double RationalFunction(double x, const double (&c)[4]) { return (x * (x * c[0] + c[1]) + c[2]) / (x + c[3]); }

// The arc's geometry: centre, radii and the parameter range [eta1, eta2].
struct TArcFunc {
  // Both radii must be above zero before the helpers below run, because estimateError divides by a
  // and EllipseParameter by both. The eta values are parameters for cos and sin, not angles seen
  // from the centre; the two agree in general only for a circle.
  double cx, cy, a, b, eta1, eta2;
  TPdfPointF At(double eta) const {
    return {static_cast<float>(cx + a * std::cos(eta)), static_cast<float>(cy + b * std::sin(eta))};
  }
};

// Uses the ratio of the radii, the middle of the piece and its span. The result is scaled by f.a,
// so it comes out in the same units as the radii.
double estimateError(const TArcFunc& f, double etaA, double etaB) {
  const double x = f.b / f.a;
  const auto& coeffs = x < 0.25 ? coeffsLow : coeffsHigh;
  const double eta = 0.5 * (etaA + etaB);
  const double cos2 = std::cos(2 * eta), cos4 = std::cos(4 * eta), cos6 = std::cos(6 * eta);
  double c[2];
  // k = 0 gives the constant part of the exponent, k = 1 the factor applied to the span. Only even
  // multiples of eta occur, since an ellipse looks the same after half a turn.
  for (int k = 0; k < 2; ++k)
    c[k] = RationalFunction(x, coeffs[k][0]) + cos2 * RationalFunction(x, coeffs[k][1]) +
           cos4 * RationalFunction(x, coeffs[k][2]) + cos6 * RationalFunction(x, coeffs[k][3]);
  return RationalFunction(x, safety) * f.a * std::exp(c[0] + c[1] * (etaB - etaA));
}

// Parameter of the ellipse point in the direction lambda from the centre.
double EllipseParameter(const TArcFunc& f, double lambda) {
  // Dividing by the radii undoes the stretching of the circle. For a = 2, b = 1 and a direction of
  // 45 degrees this gives atan(2), about 63.4 degrees, and the point there, (0.894, 0.894), does
  // lie at 45 degrees.
  return std::atan2(std::sin(lambda) / f.b, std::cos(lambda) / f.a);
}

// Doubles n until each piece spans a quarter turn at most and keeps within the error limit, then
// returns twice that n, so the pieces drawn are half as long as those tested. A half ellipse fails
// at n = 1, and if n = 2 passes the result is 4. The result lies between 2 and kArcMaxPieces.
int PieceCount(const TArcFunc& f) {
  for (int n = 1; n < kArcMaxPieces; n <<= 1) {
    const double d = (f.eta2 - f.eta1) / n;
    if (d > 0.5 * kPi) continue;
    bool ok = true;
    double etaB = f.eta1;
    for (int i = 0; i < n && ok; ++i) {
      const double etaA = etaB;
      etaB += d;
      ok = estimateError(f, etaA, etaB) <= kArcMaxError;
    }
    if (ok) return n << 1;
  }
  return kArcMaxPieces;
}

// Points not given stay zero. A curve uses all three, in the order first handle, second handle,
// end point, and starts where the previous step ended; the other kinds use the first point only.
void Push(teaDrawArray& res, tcaRes kind, TPdfPointF p0, TPdfPointF p1 = {}, TPdfPointF p2 = {}) {
  teaDrawtype e;
  e.res = kind;
  e.pts = {p0, p1, p2};
  res.push_back(e);
}

}  // namespace

// The start and end points need not lie on the ellipse, since only their directions from the
// centre count. The curves always run from eta1 up to eta2: for an anticlockwise arc the two ends
// change places instead of the direction. Returns false with an empty list when the box is too
// small.
bool CalcCurveArcData(double centerx, double centery, double W, double H, double Sx, double Sy, double Ex, double Ey,
                      bool clockwise, TPdfCanvasArcType arctype, teaDrawArray& res) {
  res.clear();
  // The radii are half the box less one unit: a box 101 units wide gives a = 50.
  TArcFunc f{centerx, centery, (W - 1) / 2, (H - 1) / 2, 0, 0};
  // A box one unit wide or less has no arc to draw.
  if (!(f.a > 0) || !(f.b > 0)) return false;
  const double start = std::atan2(Sy - centery, Sx - centerx);
  const double end = std::atan2(Ey - centery, Ex - centerx);
  f.eta1 = EllipseParameter(f, clockwise ? start : end);
  f.eta2 = EllipseParameter(f, clockwise ? end : start);
  // Moves eta2 into the turn that follows eta1. For eta1 = 3 and eta2 = -3 the quotient is about
  // -0.95, floor gives -1 and eta2 becomes 3.283, an arc of 0.283.
  f.eta2 -= 2 * kPi * std::floor((f.eta2 - f.eta1) / (2 * kPi));
  // Rounding can leave a span of one full turn. It is taken down to about zero here, and the next
  // line then makes it a whole ellipse.
  if (f.eta2 - f.eta1 >= 2 * kPi) f.eta2 -= 2 * kPi;
  if (std::fabs(f.eta2 - f.eta1) <= kArcSameAngle) f.eta2 = f.eta1 + 2 * kPi;
  const TPdfPointF p1 = f.At(f.eta1), p2 = f.At(f.eta2);
  const TPdfPointF centre{static_cast<float>(centerx), static_cast<float>(centery)};

  // An arc-to first joins the current position to the end where the arc begins for the caller,
  // which is p2 when it runs anticlockwise. It must then move to p1, because the curves are
  // generated from there in either case.
  switch (arctype) {
    case acArcTo: Push(res, caLine, clockwise ? p1 : p2); Push(res, caMoveto, p1); break;
    case acPie: Push(res, caMoveto, centre); Push(res, caLine, p1); break;
    default: Push(res, caMoveto, p1);
  }
  const int count = PieceCount(f);
  const double d = (f.eta2 - f.eta1) / count;
  const double t = std::tan(0.5 * d);
  // Length of the Bezier handles as a fraction of the derivative at the piece's ends. For d =
  // pi/4, t is 0.4142, the root is 2.1248 and alpha is about 0.265.
  const double alpha = std::sin(d) * (std::sqrt(4 + 3 * t * t) - 1) / 3;
  double etaB = f.eta1;
  double bx = f.cx + f.a * std::cos(etaB), by = f.cy + f.b * std::sin(etaB);
  double bdx = -f.a * std::sin(etaB), bdy = f.b * std::cos(etaB);
  for (int i = 0; i < count; ++i) {
    // The end of one piece is taken over as the start of the next, with its derivative, so
    // neighbouring pieces meet in the same point and share their tangent.
    const double ax = bx, ay = by, adx = bdx, ady = bdy;
    etaB += d;
    bx = f.cx + f.a * std::cos(etaB);
    by = f.cy + f.b * std::sin(etaB);
    bdx = -f.a * std::sin(etaB);
    bdy = f.b * std::cos(etaB);
    Push(res, caCurve, {static_cast<float>(ax + alpha * adx), static_cast<float>(ay + alpha * ady)},
         {static_cast<float>(bx - alpha * bdx), static_cast<float>(by - alpha * bdy)},
         {static_cast<float>(bx), static_cast<float>(by)});
  }
  switch (arctype) {
    // Draws nothing: this step tells ARCI where the arc ends for the caller, which is p1 when it
    // runs anticlockwise.
    case acArcTo: Push(res, caPosition, clockwise ? p2 : p1); break;
    case acPie: Push(res, caLine, centre); break;
    case acChoord: Push(res, caLine, p1); break;
    default: break;
  }
  return res.size() >= 2;
}

// ---------------------------------------------------------------- canvas

TPdfCanvas::TPdfCanvas(TPdfDocument* APdfDoc) : FDoc(APdfDoc) {
  // Factor from screen pixels to points: at 96 pixels per inch it is 0.75. The document's
  // resolution is read here, so it must be set before the canvas is made.
  FFactor = FFactorX = FFactorY = 72.0f / static_cast<float>(APdfDoc->ScreenLogPixels());
}

// Takes the content stream and the font resources from the page, so both must already be in it.
// Null detaches the canvas from a page about to be freed. The marked content depth belongs to one
// content stream and therefore starts again at zero.
void TPdfCanvas::SetPage(TPdfPage* APage) {
  FPage = APage;
  fMarkedContentDepth = 0;
  FContents = APage ? APage->Contents() : nullptr;
  FPageFontList = APage ? APage->GetResources("Font") : nullptr;
  FFactor = 72.0f / static_cast<float>(FDoc->ScreenLogPixels());
}

TPdfPage* TPdfCanvas::GetPage() const {
  if (FPage == nullptr) throw EPdfInvalidOperation("GetPage");
  return FPage;
}

// Null while no page is set; the operator methods test for this and then skip their output.
TPdfWrite* TPdfCanvas::W() const { return FContents ? &FContents->Writer() : nullptr; }

// Each q needs its Q within the same page. No count is kept, so the balance is up to the callers.
void TPdfCanvas::GSave() {
  if (auto* w = W()) w->Add("q\n");
}

void TPdfCanvas::GRestore() {
  if (auto* w = W()) w->Add("Q\n");
}

// The operands map x to a*x + c*y + e and y to b*x + d*y + f. The matrix is multiplied into the
// current one, so the way back is a GRestore to a state saved before.
void TPdfCanvas::ConcatToCTM(double a, double b, double c, double d, double e, double f, int Decimals) {
  if (auto* w = W())
    w->AddWithSpace(a, Decimals)
        .AddWithSpace(b, Decimals)
        .AddWithSpace(c, Decimals)
        .AddWithSpace(d, Decimals)
        .AddWithSpace(e, Decimals)
        .AddWithSpace(f, Decimals)
        .Add("cm\n");
}

void TPdfCanvas::SetLineCap(TLineCapStyle linecap) {
  if (auto* w = W()) w->Add(static_cast<int32_t>(linecap)).Add(" J\n");
}

void TPdfCanvas::SetDash(const std::vector<int>& aarray, int phase) {
  auto* w = W();
  if (w == nullptr) return;
  w->Add('[');
  // An empty array, or one starting with 0, is written as empty brackets, which PDF reads as a
  // solid line.
  if (!aarray.empty() && aarray[0] != 0)
    for (const int v : aarray) w->AddWithSpace(static_cast<int32_t>(v));
  w->Add("] ").Add(static_cast<int32_t>(phase)).Add(" d\n");
}

void TPdfCanvas::SetLineWidth(double linewidth) {
  if (auto* w = W()) w->AddWithSpace(linewidth).Add("w\n");
}

void TPdfCanvas::SetMiterLimit(double miterlimit) {
  if (auto* w = W()) w->AddWithSpace(miterlimit).Add("M\n");
}

void TPdfCanvas::MoveTo(double x, double y) {
  if (auto* w = W()) w->AddWithSpace(x).AddWithSpace(y).Add("m\n");
}

void TPdfCanvas::LineTo(double x, double y) {
  if (auto* w = W()) w->AddWithSpace(x).AddWithSpace(y).Add("l\n");
}

void TPdfCanvas::CurveToC(double x1, double y1, double x2, double y2, double x3, double y3) {
  if (auto* w = W())
    w->AddWithSpace(x1).AddWithSpace(y1).AddWithSpace(x2).AddWithSpace(y2).AddWithSpace(x3).AddWithSpace(y3).Add(
        "c\n");
}

void TPdfCanvas::Rectangle(double x, double y, double width, double height) {
  if (auto* w = W()) w->AddWithSpace(x).AddWithSpace(y).AddWithSpace(width).AddWithSpace(height).Add("re\n");
}

void TPdfCanvas::Closepath() {
  if (auto* w = W()) w->Add("h\n");
}

// Ends the current path without painting it. After Clip this is the step that puts the new clip
// region into force.
void TPdfCanvas::NewPath() {
  if (auto* w = W()) {
    w->Add("n\n");
    FNewPath = true;
  }
}

void TPdfCanvas::Stroke() {
  if (auto* w = W()) w->Add("S\n");
}

void TPdfCanvas::Fill() {
  if (auto* w = W()) w->Add("f\n");
}

void TPdfCanvas::EoFill() {
  if (auto* w = W()) w->Add("f*\n");
}

void TPdfCanvas::FillStroke() {
  if (auto* w = W()) w->Add("B\n");
}

void TPdfCanvas::EofillStroke() {
  if (auto* w = W()) w->Add("B*\n");
}

// Only marks the current path as a clip; it takes effect with the painting operator or NewPath
// that must follow.
void TPdfCanvas::Clip() {
  if (auto* w = W()) w->Add("W\n");
}

void TPdfCanvas::SetWordSpace(double wordspace) {
  auto* w = W();
  // The page remembers the last value written, so setting the same spacing again adds nothing to
  // the stream. A non-null writer implies a page, which is why FPage can be read here.
  if (w == nullptr || static_cast<float>(wordspace) == FPage->FWordSpace) return;
  if (wordspace < 0) throw EPdfInvalidValue("SetWordSpace");
  FPage->FWordSpace = static_cast<float>(wordspace);
  w->AddWithSpace(wordspace).Add("Tw\n");
}

void TPdfCanvas::SetHorizontalScaling(double hScaling) {
  auto* w = W();
  if (w == nullptr || static_cast<float>(hScaling) == FPage->FHorizontalScaling) return;
  FPage->FHorizontalScaling = static_cast<float>(
      std::clamp(hScaling, double(PDF_MIN_HORIZONTALSCALING), double(PDF_MAX_HORIZONTALSCALING)));
  w->Add(hScaling).Add(" Tz\n");
}

void TPdfCanvas::SetFontAndSize(const RawUTF8& fontshortcut, double size) {
  if (auto* w = W()) w->Add('/').Add(fontshortcut).Add(' ').AddWithSpace(size).Add("Tf\n");
}

// Tm replaces the text matrix and line matrix instead of multiplying into them, so the values are
// absolute within the current coordinates.
void TPdfCanvas::SetTextMatrix(double a, double b, double c, double d, double x, double y) {
  if (auto* w = W())
    w->AddWithSpace(a).AddWithSpace(b).AddWithSpace(c).AddWithSpace(d).AddWithSpace(x).AddWithSpace(y).Add("Tm\n");
}

void TPdfCanvas::MoveToNextLine() {
  if (auto* w = W()) w->Add("T*\n");
}

void TPdfCanvas::ExecuteXObject(const RawUTF8& xObject) {
  if (auto* w = W()) w->Add('/').Add(xObject).Add(" Do\n");
}

// A null group is ignored and leaves the depth as it was. A group without an object number is
// refused, because the page resources have to refer to it as an object of its own.
void TPdfCanvas::BeginMarkedContent(TPdfDictionary* Group) {
  TPdfWrite* w = W();
  if (Group == nullptr || w == nullptr) return;
  if (!FDoc->UseOptionalContent() || Group->ObjectNumber() <= 0)
    throw EPdfInvalidOperation("BeginMarkedContent: no optional content group of the document");
  // The page names each group it uses in its "Properties" resources (PDF 1.5, 4.10.2).
  auto* resources = GetPage()->ValueAs<TPdfDictionary>("Resources");
  auto* properties = resources->ValueAs<TPdfDictionary>("Properties");
  if (properties == nullptr) {
    properties = new TPdfDictionary(FDoc->Xref());
    resources->AddItem("Properties", properties);
  }
  // The object number makes the name unique in the document: object 12 becomes "oc12". A group
  // used repeatedly on a page is entered once.
  const RawUTF8 name = "oc" + std::to_string(Group->ObjectNumber());
  if (properties->ValueByName(name) == nullptr) properties->AddItem(name, Group);
  w->Add("/OC /").Add(name).Add(" BDC\n");
  ++fMarkedContentDepth;
}

void TPdfCanvas::EndMarkedContent() {
  TPdfWrite* w = W();
  // An end without an open group is dropped, so no unmatched EMC is written.
  if (w == nullptr || fMarkedContentDepth == 0) return;
  w->Add("EMC\n");
  --fMarkedContentDepth;
}

void TPdfCanvas::SetRGBFillColor(int32_t Value) {
  if (auto* w = W()) w->AddColorStr(Value).Add("rg\n");
}

void TPdfCanvas::SetRGBStrokeColor(int32_t Value) {
  if (auto* w = W()) w->AddColorStr(Value).Add("RG\n");
}

// ---------------------------------------------------------------- shapes

void TPdfCanvas::Ellipse(double x, double y, double width, double height) {
  // Starts at the middle of the left side and goes round in four quarter curves, back to the same
  // point. x and y are a corner of the enclosing box, not the centre; kx and ky are the handle
  // lengths.
  const double rx = width / 2, ry = height / 2, kx = BEZIER * rx, ky = BEZIER * ry;
  MoveTo(x, y + ry);
  CurveToC(x, y + ry - ky, x + rx - kx, y, x + rx, y);
  CurveToC(x + rx + kx, y, x + width, y + ry - ky, x + width, y + ry);
  CurveToC(x + width, y + ry + ky, x + rx + kx, y + height, x + rx, y + height);
  CurveToC(x + rx - kx, y + height, x, y + ry + ky, x, y + ry);
}

void TPdfCanvas::RoundRect(double x1, double y1, double x2, double y2, double cx, double cy) {
  // cx and cy are the full width and height of the corner ellipse, so each corner takes up half of
  // them. Signed values work too: with y1 = 100, y2 = 20 and cy = -10, ry is -5 and the side runs
  // between 95 and 25.
  const double rx = cx / 2, ry = cy / 2, kx = BEZIER * rx, ky = BEZIER * ry;
  MoveTo(x1 + rx, y1);
  LineTo(x2 - rx, y1);
  CurveToC(x2 - rx + kx, y1, x2, y1 + ry - ky, x2, y1 + ry);
  LineTo(x2, y2 - ry);
  CurveToC(x2, y2 - ry + ky, x2 - rx + kx, y2, x2 - rx, y2);
  LineTo(x1 + rx, y2);
  CurveToC(x1 + rx - kx, y2, x1, y2 - ry + ky, x1, y2 - ry);
  LineTo(x1, y1 + ry);
  CurveToC(x1, y1 + ry - ky, x1 + rx - kx, y1, x1 + rx, y1);
  Closepath();
}

// ---------------------------------------------------------------- logical coordinates

double TPdfCanvas::ViewOffsetX(double X) const {
  // Maps the window onto the viewport. With a window of 1000 units from 0, a viewport of 500 and a
  // view origin of 10, X = 200 becomes 200 * 500 / 1000 + 10 = 110.
  return platform::FloatDiv((X - FWinOrg.X) * FViewSize.cx, FWinSize.cx) + FViewOrg.X;
}

double TPdfCanvas::ViewOffsetY(double Y) const {
  return platform::FloatDiv((Y - FWinOrg.Y) * FViewSize.cy, FWinSize.cy) + FViewOrg.Y;
}

// The order matters: window to viewport first, then the world factor and offset, then the device
// scale, and last the page offset, which is therefore not scaled.
double TPdfCanvas::I2X(double X) const {
  return (FWorldFactorX * ViewOffsetX(X) + FWorldOffsetX) * FDevScaleX + FOffsetXDef;
}

// Logical Y grows downwards and PDF y upwards, so the scaled value is subtracted from the page
// height. Without a page the height counts as 0.
double TPdfCanvas::I2Y(double Y) const {
  const double height = FPage ? FPage->GetPageHeight() : 0;
  return height - FOffsetYDef - (FWorldFactorY * ViewOffsetY(Y) + FWorldOffsetY) * FDevScaleY;
}

void TPdfCanvas::MoveToI(double x, double y) {
  if (FContents) MoveTo(I2X(x), I2Y(y));
}

void TPdfCanvas::LineToI(double x, double y) {
  if (FContents) LineTo(I2X(x), I2Y(y));
}

// The conversion only scales and shifts, so converting the handles and the end point gives exactly
// the converted curve.
void TPdfCanvas::CurveToCI(double x1, double y1, double x2, double y2, double x3, double y3) {
  if (FContents) CurveToC(I2X(x1), I2Y(y1), I2X(x2), I2Y(y2), I2X(x3), I2Y(y3));
}

// The corner height is negated because I2Y turns the y axis round: y1 then lies above y2 on the
// page, and the corner has to lead from y1 down towards y2.
void TPdfCanvas::RoundRectI(double x1, double y1, double x2, double y2, double cx, double cy) {
  if (FContents)
    RoundRect(I2X(x1), I2Y(y1), I2X(x2), I2Y(y2), cx * FWorldFactorX * FDevScaleX, -cy * FWorldFactorY * FDevScaleY);
}

// Right and bottom are taken as exclusive, so a rectangle from 10 to 20 is converted from 10 to
// 19.
TPdfRect TPdfCanvas::RectI(const platform::TRect& Rect, bool Normalize) const {
  TPdfRect r;
  r.Left = static_cast<float>(I2X(Rect.Left));
  r.Right = static_cast<float>(I2X(Rect.Right - 1));
  r.Top = static_cast<float>(I2Y(Rect.Top));
  r.Bottom = static_cast<float>(I2Y(Rect.Bottom - 1));
  if (Normalize) {
    if (r.Left > r.Right) std::swap(r.Left, r.Right);
    // As y is turned round, Top is usually the larger value before this. Once normalised it holds
    // the smaller y, the lower edge on the page.
    if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
  }
  return r;
}

// Position changes only for an arc-to, the one kind that yields a caPosition step. If the box is
// too small for an arc, nothing is drawn and Position keeps its value.
void TPdfCanvas::ARCI(double centerx, double centery, double W, double H, double Sx, double Sy, double Ex, double Ey,
                      bool clockwise, TPdfCanvasArcType arctype, platform::TPoint& Position) {
  teaDrawArray res;
  if (!CalcCurveArcData(centerx, centery, W, H, Sx, Sy, Ex, Ey, clockwise, arctype, res)) return;
  for (const teaDrawtype& e : res) {
    switch (e.res) {
      case caMoveto: MoveToI(e.pts[0].X, e.pts[0].Y); break;
      case caLine: LineToI(e.pts[0].X, e.pts[0].Y); break;
      case caCurve:
        CurveToCI(e.pts[0].X, e.pts[0].Y, e.pts[1].X, e.pts[1].Y, e.pts[2].X, e.pts[2].Y);
        break;
      case caPosition:
        Position.X = static_cast<int>(std::lround(e.pts[0].X));
        Position.Y = static_cast<int>(std::lround(e.pts[0].Y));
        break;
    }
  }
}

// ---------------------------------------------------------------- images and forms

void TPdfCanvas::DrawXObjectPrepare(const RawUTF8& AXObjectName) {
  // Makes the name known to the page before the content stream uses it. An object already listed
  // there is not added again, so repeated drawing leaves one entry.
  TPdfStream* xobject = FDoc->GetXObject(AXObjectName);
  if (xobject == nullptr) throw EPdfInvalidValue("DrawXObject: unknown " + AXObjectName);
  TPdfDictionary* resources = GetPage()->GetResources("XObject");
  if (resources == nullptr) throw EPdfInvalidValue("DrawXObject: no XObject");
  if (resources->ValueByName(AXObjectName) == nullptr) resources->AddItem(AXObjectName, xobject);
  // A form's fonts are the page's fonts too.
  if (FPageFontList != nullptr) {
    auto* formResources = xobject->Attributes()->ValueAs<TPdfDictionary>("Resources");
    auto* formFonts = formResources ? formResources->ValueAs<TPdfDictionary>("Font") : nullptr;
    if (formFonts != nullptr)
      for (int32_t i = 0; i < formFonts->ItemCount(); ++i) {
        TPdfDictionaryElement* e = formFonts->Items(i);
        // A font name the page already has keeps its entry; only missing names are taken over from
        // the form.
        if (FPageFontList->ValueByName(e->Key()) == nullptr)
          FPageFontList->AddItem(e->Key(), formFonts->ValueByName(e->Key()));
      }
  }
}

// The matrix stretches the unit square, in which PDF places an image, to AWidth by AHeight at X,
// Y. Preparing comes before GSave, so an unknown name throws without leaving an open q in the
// stream.
void TPdfCanvas::DrawXObject(double X, double Y, double AWidth, double AHeight, const RawUTF8& AXObjectName) {
  DrawXObjectPrepare(AXObjectName);
  GSave();
  ConcatToCTM(AWidth, 0, 0, AHeight, X, Y, 6);
  ExecuteXObject(AXObjectName);
  GRestore();
}

void TPdfCanvas::DrawXObjectEx(double X, double Y, double AWidth, double AHeight, double ClipX, double ClipY,
                               double ClipWidth, double ClipHeight, const RawUTF8& AXObjectName) {
  DrawXObjectPrepare(AXObjectName);
  GSave();
  // The clip rectangle is written before the matrix, so it is measured in the caller's coordinates
  // and not in the scaled unit square. GRestore removes both the clip and the matrix.
  Rectangle(ClipX, ClipY, ClipWidth, ClipHeight);
  Clip();
  NewPath();
  FNewPath = false;
  ConcatToCTM(AWidth, 0, 0, AHeight, X, Y, 6);
  ExecuteXObject(AXObjectName);
  GRestore();
}

}  // namespace kes
