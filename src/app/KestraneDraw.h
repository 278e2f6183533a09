// The view of the job: the off-screen picture of the drawing surface, the mapping between
// drawing units and its pixels, the zoom commands and the painting of the whole job.
//
// Drawing y grows upwards, screen y downwards: a drawing point (x, y) lies on the pixel
// (Round(x * drzoom + xofs), Round(yofs - y * drzoom)), rounded to the nearest (halves to even).
#pragma once
#include <functional>

#include "model/KestraneVar.h"
#include "platform/Graphics.h"

namespace kestrane {

extern double drzoom;                          // pixels per drawing unit
extern double xofs, yofs;                      // pixel offsets of the drawing origin
extern double drminx, drminy, drmaxx, drmaxy;  // the box the last zoom command fitted
extern double xt, yt;                          // current point of the traverse display

// Largest and smallest scale a zoom keeps: beyond them pixel positions of a plate-sized job
// would leave the range of a pixel coordinate.
constexpr double maxdrzoom = 1.0e5;
constexpr double mindrzoom = 1.0e-5;

// The canvas of the view's picture (painted first when still owed).
platform::TCanvas& viewcanvas();

// The pixel of a drawing point.
platform::TPoint topixel(double x, double y);

// Gives the drawing surface a new picture of its current size, then ZoomAll.
void initgraph();
// As initgraph for a window not yet shown: the picture sized, the job fitted into it and every
// contour's lead points recorded as a repaint records them, but the painting itself owed until
// the picture is first looked at (its canvas asked for, or the picture shown) or the job is
// repainted. A window shown at another size repaints anyway, so the job is painted once.
void initgraphowed();
// Paints the picture initgraphowed left owed, if it still is.
void paintowed();
// Forgets the painting owed: the window that owed it goes.
void forgetowed();
// Fit all contours (ZoomAll) or the plate contours (zoomplate) into the view, then Draw.
void ZoomAll();
void zoomplate();
// Repaints the whole job on the view's picture; it also records every contour's lead points.
void Draw();
// When set, told of every straight stroke the repaint leaves out because it collapses to one
// pixel (with the pen it would have had), in drawing order; with the canvas's OnStroke it gives
// every segment the repaint stands for. For measuring only; unset in use.
extern std::function<void(const platform::TStroke&)> onculledstroke;

// Draws one element ring with the current pen (each element in its own colour while the job is
// not prepared or when useentitycolor is set). In copy mode its arcs are drawn as chords within a
// quarter pixel of them; in the xor modes each element is drawn on its own.
void DrawChain(chainptr head, bool useentitycolor);
void DrawLine(chainptr d);
void DrawLine(double xbeg, double ybeg, double xend, double yend);
// An arc element in its direction, or its chord where an arc cannot be drawn well.
void Drawarc(chainptr d);
// A small star marking the point.
void DrawPnt(double x, double y);
// Draws a contour's lead-in and lead-out in red and records its lead-in start, lead-out end,
// lead-start angle (and, for open and uncut contours, its lead points at the path's ends).
void drawleadin(textptr t);
// Every contour's border polygon in gray, pen width 1, or 3 for the remnant tool.
void drawborders();
void drawbordersremnent();
// The rubber band in progress, in not-xor mode: drawn twice it is gone. A line with the
// draw-line tool, else the rectangle of its two corners.
void drawrubberband();

}  // namespace kestrane
