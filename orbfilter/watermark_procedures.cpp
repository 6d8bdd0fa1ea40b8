#include "watermark_procedures.h"

#include "text_helpers.h"

std::string watermarkDictionaryText(const char* customText) {
    std::string text = "/WMINTENSITY <55555555AAAAAAAA55555555AAAAAAAA> def\n";
    text += "/WMTEXT (" + postScriptStringBody(customText) + ") def\n";
    text +=
        "/WMFONT /Arial-BoldMT def\n"
        "/WMCOLOR {0 0 0} def\n"
        "/WMTYPE 0 def\n"
        "/WMANGLE 0 def\n"
        "/WMSIZE 0 def\n"
        "/WMTRANSPARENT false def\n"
        "/WMFLAG 1 def\n";
    return text;
}

// The procedures run at every page end, inside whatever the document has
// set up, with parameters that the document's setup section may have
// redefined to anything. So:
// - WMGuarded runs a body under stopped between gsave and grestore and then,
//   however the body ended, clears the operand stack down to its own mark
//   (past any mark the body left) and ends the dictionaries opened since;
//   a save around it all also undoes graphics states the body saved and
//   did not restore (a WMCOLOR procedure may do anything);
// - the bodies open no gsave and build no array or dictionary with a mark of
//   their own;
// - nothing is drawn when WMSIZE is below 1, the text is empty or the mark is
//   narrower than a point, so the tiling steps (2 WMSIZE and 1.2 times the
//   mark's width) can never be 0;
// - only the first 16 bytes of WMINTENSITY make the screen.
// WMPlace sets up the common placement in a dictionary of its own: origin in
// the page's centre, turned by WMANGLE, the font, the start point (sx, sy),
// the clip path's box (x0 y0 x1 y1) and the mark's width (len); it leaves
// true when there is a mark to draw. WMTile calls a procedure with each tile
// position of WMFLAG 2.
const char kWatermarkProcedures[] = R"PS(%%Overlay draw function is defined here
%%Usage: 1 0 0 30 1 /Helvetica 50 (super long testing watermark ) 2 DrawOverlay
/WMGuarded {
  save gsave countdictstack /WMGuard mark 5 -1 roll
  stopped { $error /newerror false put } if
  { cleartomark dup /WMGuard eq { pop exit } if } loop
  countdictstack exch sub dup 0 gt { { end } repeat } { pop } ifelse
  grestore restore
} bind def
/WMPlace {
  initgraphics
  12 dict begin
  WMSIZE 1 ge WMTEXT length 0 gt and dup {
    pop
    currentpagedevice /PageSize get aload pop 2 div exch 2 div exch translate
    WMANGLE rotate
    WMFONT findfont WMSIZE scalefont setfont
    WMTEXT stringwidth 2 div neg exch 2 div neg exch moveto
    0 WMSIZE -0.25 mul rmoveto
    currentpoint /sy exch def /sx exch def
    clippath pathbbox /y1 exch def /x1 exch def /y0 exch def /x0 exch def newpath
    /len WMTEXT stringwidth pop 1.0 mul def
    len 1 ge
  } if
} bind def
/WMTile {
  /mk exch def
  y0 2 WMSIZE mul y1 {
    /ty exch def
    x0 x1 x0 sub sub 1.2 len mul x1 x1 x0 sub add { ty add ty 1.2 mul mk } for
  } for
} bind def
/DrawOverlay {
  {
    WMPlace {
      WMCOLOR setrgbcolor
      /mk { moveto WMTYPE 1 eq { WMTEXT true charpath stroke } { WMTEXT show } ifelse } def
      WMFLAG 1 eq { x0 x1 add 2 div len 2 div sub y0 y1 add 2 div mk } if
      WMFLAG 2 eq { /mk load WMTile } if
    } if
  } WMGuarded
} bind def
%%End of DrawOverlay procedure section
%%Watermark draw function is defined here
/DrawWatermark {
  {
    WMPlace {
      128 string
      WMINTENSITY dup length 16 gt { 0 16 getinterval } if
      0 16 112 { 2 index exch 2 index putinterval } for pop
      /bits exch def
      gsave initmatrix
      8 dict
      dup /PatternType 1 put
      dup /PaintType 2 put
      dup /TilingType 3 put
      dup /BBox 0 0 32 32 4 array astore put
      dup /XStep 32 put
      dup /YStep 32 put
      dup /WMBits bits put
      dup /PaintProc { /WMBits get 32 32 true matrix 5 -1 roll imagemask } put
      matrix makepattern
      grestore
      userdict /WMPATTERN 3 -1 roll put
      /Pattern /DeviceRGB 2 array astore setcolorspace
      WMCOLOR WMPATTERN setcolor
      /mk { moveto WMTEXT show } def
      WMFLAG 1 eq { sx sy mk } if
      WMFLAG 2 eq { /mk load WMTile } if
    } if
  } WMGuarded
} bind def
%%End of DrawWatermark procedure section
)PS";

// The mark is drawn by the page device's EndPage procedure, which the device
// runs at every page output, however the document reaches it: producers'
// prologs bind showpage to the operator (so a later redefinition never runs
// for them), CUPS's page-border and number-up prolog empties showpage in
// userdict and prints with ESPshowpage. EndPage draws for showpage and
// copypage (reason 0 and 1), never when the device is deactivated (2), and
// then runs the device's previous EndPage, whose answer it returns.
// ESPshowpage is put (not def after "userdict", which would leave userdict on
// the operand stack) and prints through sysshowpage, systemdict's showpage.
const char kGlobalShowpageHook[] =
    "userdict/ESPshowpage {sysshowpage} put\n"
    "true setglobal\n"
    "globaldict begin\n"
    "/sysshowpage {systemdict /showpage get exec} def\n"
    "end\n"
    "false setglobal\n"
    "<</EndPage [/dup load 2 /ne load {WMTRANSPARENT {DrawWatermark}{DrawOverlay}ifelse} /if load\n"
    "currentpagedevice /EndPage get /exec load] cvx>> setpagedevice\n";
