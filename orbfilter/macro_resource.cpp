#include "macro_resource.h"

// What the filter's own PostScript relies on: the short operator names l, a,
// @, d, b, bd; BF/EF; SETTRANSFER/SHOWPAGE. Every other helper is there for
// documents written for the device (their operands are noted beside them);
// the filter itself does not call them.
//
// BF/EF bracket a feature's code: "BF { code } EF". BF notes the dictionary
// stack's depth and pushes the marker (userdict's lucas, 21690); EF runs the
// code under stopped and then, whether it failed or not, clears the operand
// stack down to the marker and ends the dictionaries the code opened, so a
// failing feature leaves both stacks as they were.
//
// SETTRANSFER installs a transfer function and keeps the one it replaces;
// SHOWPAGE prints the page with that earlier function in place (a page-end
// watermark is drawn with it) and then reinstalls the new one. Both reach the
// settransfer operator through bind, so a document that later empties
// settransfer cannot stop them; showpage is looked up when the page ends, so
// page-end hooks still run.
const char kMacroResource[] = R"PS(%%BeginResource: Macro_Basic
/ZPDLBASE 100 dict def
ZPDLBASE begin
/l /load load def
/a /add load def
/@ /dup load def
/d /def load def
/b /bind load def
/bd { bind def } bind def
userdict /lucas 21690 put
/BF { countdictstack userdict /lucas get } bd
/EF {
  stopped { $error /newerror false put } if
  { count 0 eq { exit } if dup userdict /lucas get eq { pop exit } if pop } loop
  count 0 gt {
    dup type /integertype eq
    { countdictstack exch sub dup 0 gt { { end } repeat } { pop } ifelse } { pop } ifelse
  } if
} bd
/SETTRANSFER { currenttransfer /zxoldtransfer exch def settransfer } bd
/SHOWPAGE {
  /zxoldtransfer where {
    pop currenttransfer /zxnewtransfer exch def
    /zxoldtransfer load settransfer
    /showpage load exec
    /zxnewtransfer load settransfer
  } { /showpage load exec } ifelse
} bd
% Helpers for documents written for the device; the filter does not call them.
/RLA { rlineto } bd                                  % dx dy RLA -
/RSF { gsave setrgbcolor fill grestore } bd          % r g b RSF -   fill, path kept
/RNSF { setrgbcolor fill } bd                        % r g b RNSF -
/RP { 4 -2 roll moveto 1 index 0 rlineto 0 exch rlineto neg 0 rlineto closepath } bd % x y w h RP -
/SCG { setgray } bd                                  % gray SCG -
/SGI { 1 exch sub setgray } bd                       % ink SGI -   1 is black
/SCI { setcmykcolor } bd                             % c m y k SCI -
/DEC { currentfile /ASCIIHexDecode filter } bd       % - DEC file
/IMX {                                               % w h IMX matrix (rows top down)
  matrix dup 0 4 index put dup 3 3 index neg put dup 5 3 index put 3 1 roll pop pop
} bd
/CID { /CIDFont resourcestatus { pop pop true } { false } ifelse } bd  % /name CID bool
/IDP { 3 index 3 index IMX exch image } bd           % w h bits source IDP -
/iDP { 3 index 3 index IMX exch imagemask } bd       % w h polarity source iDP -
/ZXHatch {                                           % spacing angle ZXHatch -  path kept
  gsave 6 dict begin clip rotate /sp exch def
  clippath pathbbox /y1 exch def /x1 exch def /y0 exch def /x0 exch def newpath
  sp 1 ge { y0 sp y1 { x0 exch 2 copy moveto exch pop x1 exch lineto } for stroke } if
  end grestore
} bd
/HH { 0 ZXHatch } bd                                 % spacing HH -   horizontal hatch
/VH { 90 ZXHatch } bd                                % spacing VH -   vertical
/FH { 45 ZXHatch } bd                                % spacing FH -   forward diagonal
/BH { -45 ZXHatch } bd                               % spacing BH -   backward diagonal
/CH { dup HH VH } bd                                 % spacing CH -   cross
/DH { dup FH BH } bd                                 % spacing DH -   diagonal cross
/ZXSavedCTM matrix def
/SCTM { ZXSavedCTM currentmatrix pop } bd            % - SCTM -
/RCTM { ZXSavedCTM setmatrix } bd                    % - RCTM -
/ZXPattern {                                         % paintproc step painttype ZXPattern pattern
  8 dict begin /PaintType exch def /XStep exch def /YStep XStep def /PaintProc exch def
  /PatternType 1 def /TilingType 1 def /BBox [0 0 XStep YStep] def
  currentdict end matrix makepattern
} bd
/PP { 2 ZXPattern } bd                               % paintproc step PP pattern (uncoloured)
/CP { 1 ZXPattern } bd                               % paintproc step CP pattern (coloured)
/MP {                                                % 8-byte-string MP pattern (8 by 8 mask)
  [ /pop load 8 8 true /matrix load 6 index /imagemask load ] cvx exch pop 8 2 ZXPattern
} bd
/SF { /Pattern setcolorspace setcolor } bd           % pattern SF -   coloured pattern fill
/SCR { setscreen } bd                                % frequency angle spot SCR -
/B { rectfill } bd                                   % x y w h B -
/CB { rectclip } bd                                  % x y w h CB -
/BR { rectstroke } bd                                % x y w h BR -
/elps {                                              % x y rx ry elps -
  matrix currentmatrix 5 1 roll 4 2 roll translate scale 1 0 moveto 0 0 1 0 360 arc setmatrix
} bd
/JMX { concat } bd                                   % matrix JMX -
/CJD { currentfile /DCTDecode filter } bd            % - CJD file
/jDP {                                               % w h source jDP -   8-bit RGB image
  4 dict begin /src exch def /h exch def /w exch def
  w h 8 w h IMX /src load false 3 colorimage end
} bd
/ARC { newpath arc } bd                              % x y r a1 a2 ARC -
/CHORD { newpath arc closepath } bd                  % x y r a1 a2 CHORD -
/PIE { newpath 4 index 4 index moveto arc closepath } bd  % x y r a1 a2 PIE -
/MT1 {                                               % frequency angle MT1 halftone
  4 dict begin /Angle exch def /Frequency exch def /HalftoneType 1 def
  /SpotFunction { dup mul exch dup mul add 1 exch sub } def currentdict end
} bd
/SH1 { MT1 sethalftone } bd                          % frequency angle SH1 -
/SH5 { MT1 2 dict begin /Default exch def /HalftoneType 5 def currentdict end sethalftone } bd
/ZXOrgM matrix def                                   % the page's own transform
/ZXCurM matrix def                                   % the transform in use
/PTG { ZXCurM currentmatrix pop } bd                 % - PTG -   keep the transform in use
/PTH { ZXOrgM currentmatrix pop } bd                 % - PTH -   keep the page's transform
/PTSM { ZXCurM setmatrix } bd                        % - PTSM -
/PTRM { ZXOrgM setmatrix } bd                        % - PTRM -
/ZXOpenFont {                                        % /name type ZXOpenFont -
  16 dict begin /FontType exch def /FontName exch def /PaintType 0 def
  /FontMatrix [0.001 0 0 0.001 0 0] def /FontBBox [0 0 1000 1000] def
  /Encoding 256 array def 0 1 255 { Encoding exch /.notdef put } for
} bd
/ZXDefineFont { currentdict end dup /FontName get exch definefont pop } bd
/ZXCopyFont {                                        % font ZXCopyFont -   opens a copy
  dup length 1 add dict begin { 1 index /FID ne { def } { pop pop } ifelse } forall
} bd
/FD1 { 1 ZXOpenFont } bd                             % /name FD1 -
/BC1 { /CharStrings exch dict def CharStrings begin } bd  % n BC1 -
/AC1 { def } bd                                      % /glyph charstring AC1 -
/EC1 { end } bd                                      % - EC1 -
/ND1 { Encoding 3 1 roll put } bd                    % code /glyph ND1 -
/SF1 { ZXDefineFont } bd                             % - SF1 -
/FD3 {                                               % /name FD3 -
  3 ZXOpenFont
  /BuildGlyph { exch /CharProcs get exch 2 copy known not { pop /.notdef } if get exec } def
  /BuildChar { 1 index /Encoding get exch get 1 index /BuildGlyph get exec } def
} bd
/BC3 {                                               % n BC3 -
  1 add dict dup /.notdef { 500 0 setcharwidth } put /CharProcs exch def CharProcs begin
} bd
/AC3 { def } bd                                      % /glyph {draws, setcharwidth first} AC3 -
/EC3 { end } bd                                      % - EC3 -
/ND3 { Encoding 3 1 roll put } bd                    % code /glyph ND3 -
/SF3 { ZXDefineFont } bd                             % - SF3 -
/IsChar {                                            % /glyph IsChar bool
  currentfont /CharStrings 2 copy known { get exch known } { pop pop pop false } ifelse
} bd
/MapCh { put } bd                                    % encoding code /glyph MapCh -
/MapDegree { 176 /degree put } bd                    % encoding MapDegree -
/MapBB { 166 /brokenbar put } bd                     % encoding MapBB -
/reencode {                                          % /new /base encoding reencode -
  exch findfont ZXCopyFont /Encoding exch def /FontName exch def ZXDefineFont
} bd
/LATENC ISOLatin1Encoding 256 array copy def         % the Latin encoding vector
/Ver2015? {                                          % - Ver2015? bool
  mark { version 0 4 getinterval cvi 2015 ge } stopped { cleartomark false } { exch pop } ifelse
} bd
/GS42 { /sfnts exch def } bd                         % [strings] GS42 -
/FD42 {                                              % /name FD42 -
  42 ZXOpenFont /FontMatrix [1 0 0 1 0 0] def /Encoding StandardEncoding def
} bd
/ED42 { ZXDefineFont } bd                            % - ED42 -
/GD42 { /GlyphDirectory exch dict def } bd           % n GD42 -
/AC42 { GlyphDirectory 3 1 roll put } bd             % index string AC42 -
/AR42 { /CharStrings exch dict def } bd              % n AR42 -
/RC42 { CharStrings 3 1 roll put } bd                % /glyph index RC42 -
/NFD42 { findfont ZXCopyFont /FontName exch def ZXDefineFont } bd  % /new /font NFD42 -
end
%%EndResource
)PS";
