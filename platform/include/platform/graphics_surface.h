#pragma once
// The graphics layer: adapter detection, graphics start-up from driver files,
// drawing settings and drawing operations on the 16-colour framebuffer, and
// graphics error codes. The classic lower-case names are kept on purpose.
#include <cstdint>
#include <string_view>

#include "platform/pc_types.h"
#include "platform/short_string.h"

void detectgraph(std::int16_t& driver, std::int16_t& mode);
// `path` is the directory searched first for driver and font files; the
// current directory is searched after it. Driver DETECT detects the adapter
// and reports the chosen driver and mode back through the references.
void initgraph(std::int16_t& driver, std::int16_t& mode, std::string_view path);
std::int16_t graphresult();  // the last error; reading it resets it to 0
ShortString grapherrormsg(std::int16_t code);
void closegraph();

void setcolor(int colour);
void setbkcolor(int colour);
void setfillstyle(int pattern, int colour);
void setlinestyle(int style, unsigned pattern, int thickness);
void settextstyle(int font, int direction, int size);
void settextjustify(int horizontal, int vertical);

void outtextxy(int x, int y, std::string_view text);
void line(int x1, int y1, int x2, int y2);
void bar(int left, int top, int right, int bottom);
void bar3d(int left, int top, int right, int bottom, int depth, bool top_on);
void rectangle(int left, int top, int right, int bottom);
void circle(int x, int y, int radius);
void cleardevice();

int getmaxcolor();
int getmaxx();
int getmaxy();
