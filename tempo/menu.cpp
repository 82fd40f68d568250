/*
 * Runs the menu as passes: paint the left half, wait for a key, then call the chosen mode or leave
 * graphics mode. The readout panel is painted in the first pass and then left alone. The menu area
 * ends at x 310 and the bands lie above and below the panel, so the last readout survives the
 * repainting.
 */
#include "menu.h"

#include "measuring_modes.h"
#include "platform/console.h"
#include "platform/graphics_surface.h"

bool panel_drawn = false;
char last_menu_key = 0;

namespace {

using MeasuringMode = void (*)();

// Menu keys "1".."4" in order.
constexpr MeasuringMode measuring_modes[] = {Automatik, Variabel, Exakt, Fix};

char wait_for_menu_key() {
  while (!key_pressed()) {
  }
  return read_key();
}

}  // namespace

void draw_menu_screen() {
  setbkcolor(3);
  setcolor(1);
  setfillstyle(0, 3);
  bar(0, 0, 310, 460);
  settextstyle(1, 0, 8);
  outtextxy(135, 25, "MEN\x9A");
  setlinestyle(0, 1, 3);
  settextstyle(3, 0, 5);
  outtextxy(145, 125, "1.AUTOMATIK");
  outtextxy(145, 175, "2.VARIABEL");
  outtextxy(145, 275, "4.FIX");
  outtextxy(145, 225, "3.EXAKT");
  outtextxy(145, 325, "5.X");
  setfillstyle(11, 14);
  bar(0, 462, 700, 480);
  bar(0, 0, 700, 18);
  settextstyle(1, 0, 1);
  outtextxy(320, 457, "Idee, Grafik und Programm: KVR fuer \"R17\" - Sommer 1993");
  outtextxy(320, 0, " KVR-K L O P F W E R K  -  V1.0b      29/7/1993 ");
}

void draw_readout_panel() {
  setfillstyle(1, 14);
  bar3d(350, 75, 600, 450, 25, true);
  setfillstyle(4, 7);
  bar(375, 100, 575, 175);
  bar(450, 300, 550, 375);
  settextstyle(1, 1, 3);
  outtextxy(355, 110, "BPM");
  outtextxy(580, 110, "BPM");
  settextstyle(1, 0, 4);
  outtextxy(400, 320, "+/-");
  settextstyle(1, 0, 8);
  outtextxy(480, 90, "BPM");
  outtextxy(500, 290, "TO");
}

void run_menu() {
  for (;;) {
    draw_menu_screen();
    if (!panel_drawn) draw_readout_panel();
    panel_drawn = true;
    last_menu_key = wait_for_menu_key();
    if (last_menu_key == '5') {
      closegraph();
      return;
    }
    // The digit gives the table index: '3' - '1' is 2, which is Exakt. A key outside '1'..'5'
    // calls nothing and the menu is drawn again.
    if (last_menu_key >= '1' && last_menu_key <= '4') measuring_modes[last_menu_key - '1']();
  }
}
