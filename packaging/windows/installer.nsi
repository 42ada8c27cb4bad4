; The installer of Zoltrav JIG for 64-bit Windows, made by scripts/package-windows.sh
; with makensis (Debian's nsis):
;   makensis -DVERSION=1.0.0.1 -DSTAGE=<folder> -DOUTFILE=<setup.exe> installer.nsi
; STAGE holds the two programs, zoltrav-jig.ico, the pages' artwork
; (welcome.bmp, header.bmp) and docs\ (the README as README.txt, the licence
; texts, the third-party notices, examples\).
;
; Both programs go into Program Files (for all users), a Start-menu entry starts
; the window program, and the uninstaller is registered in "Apps & features".
; The installer writes nothing into the users' own folders: each user's data
; (the JIG's lists, the backups, the record) lies in %LOCALAPPDATA%\zoltrav-jig,
; which the programs make themselves.

; A 64-bit installer for the 64-bit programs (it starts only on 64-bit Windows).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "WinVer.nsh"
!include "x64.nsh"

!define APP "Zoltrav JIG"
!define PUBLISHER "The Zoltrav JIG developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\zoltrav-jig"
!define START_MENU_LINK "$SMPROGRAMS\${APP}.lnk"
; Which Windows the programs run on: the first page says it, and the installer
; refuses any other with it.
!define WINDOWS_NEEDED "${APP} runs on 64-bit Windows 10 or 11 (its window program's Qt needs it)."

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${APP}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${APP} ${VERSION}"

VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "${APP}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${APP} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright 2026 ${PUBLISHER}. GPL-3.0-or-later."

!define MUI_ICON "${STAGE}\zoltrav-jig.ico"
!define MUI_UNICON "${STAGE}\zoltrav-jig.ico"
; The program's own artwork (made from its icon by scripts/package-windows.sh).
!define MUI_WELCOMEFINISHPAGE_BITMAP "${STAGE}\welcome.bmp"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${STAGE}\welcome.bmp"
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_RIGHT
!define MUI_HEADERIMAGE_BITMAP "${STAGE}\header.bmp"
!define MUI_HEADERIMAGE_UNBITMAP "${STAGE}\header.bmp"
!define MUI_ABORTWARNING

!define MUI_WELCOMEPAGE_TITLE "${APP} ${VERSION}"
!define MUI_WELCOMEPAGE_TEXT "This installs ${APP}, the program of the Zoltrav JIG USB programmer: the window program and the terminal front end zoltrav-jig-cli.$\r$\n$\r$\n${WINDOWS_NEEDED}$\r$\n$\r$\nPrerequisite: FTDI's driver for the JIG's USB bridge (the CDM driver package from ftdichip.com, $\"Drivers$\", $\"D2XX$\"; Windows Update often installs it by itself). Without it the program starts but finds no JIG, and its log says what to install.$\r$\n$\r$\nThe JIG's files go into your own folder %LOCALAPPDATA%\zoltrav-jig; at its first start the program offers to copy the examples there.$\r$\n$\r$\nClick Next to continue."
!insertmacro MUI_PAGE_WELCOME
!define MUI_LICENSEPAGE_TEXT_TOP "${APP} is free software under the GNU General Public License, version 3 or later."
!insertmacro MUI_PAGE_LICENSE "${STAGE}\docs\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\zoltrav-jig.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${APP}"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\docs\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Show the README"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Function .onInit
  ; A 32-bit Windows does not start this 64-bit installer at all; an older
  ; 64-bit Windows is told which one the programs need.
  ${IfNot} ${RunningX64}
  ${OrIfNot} ${AtLeastWin10}
    MessageBox MB_OK|MB_ICONSTOP "${WINDOWS_NEEDED}" /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "${APP}"
  SetOutPath "$INSTDIR"
  File "${STAGE}\zoltrav-jig.exe"
  File "${STAGE}\zoltrav-jig-cli.exe"
  SetOutPath "$INSTDIR\docs"
  File "${STAGE}\docs\*.*"
  SetOutPath "$INSTDIR\docs\examples"
  File "${STAGE}\docs\examples\*.*"
  SetOutPath "$INSTDIR"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "${START_MENU_LINK}" "$INSTDIR\zoltrav-jig.exe" "" "$INSTDIR\zoltrav-jig.exe" 0 \
    SW_SHOWNORMAL "" "Read and write laptop EC flash with the Zoltrav JIG"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zoltrav-jig.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\uninstall.exe$\""
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\uninstall.exe$\" /S"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; Removes what the installer made, file by file: nothing else in the install
; folder and nothing of the users' data is touched.
Section "Uninstall"
  Delete "$INSTDIR\zoltrav-jig.exe"
  Delete "$INSTDIR\zoltrav-jig-cli.exe"
  !include "${STAGE}\uninstall-docs.nsh"
  RMDir "$INSTDIR\docs\examples"
  RMDir "$INSTDIR\docs"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "${START_MENU_LINK}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
