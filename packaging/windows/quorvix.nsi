; The Windows installer: per user, no administrator rights. It installs into
; %LOCALAPPDATA%\Programs\Quorvix, adds a Start menu and a desktop shortcut, and registers
; an uninstaller under HKCU. Build it from the folder windeployqt filled (docs/windows.md):
;
;   makensis /INPUTCHARSET UTF8 /DSTAGE=C:\path\to\stage
;            /DPUBLISHED=build-msvc\packaging\windows\published.nsh packaging\windows\quorvix.nsi
;
; published.nsh (written by the configure step from packaging/published.cmake) defines
; PUBLISHER, HOMEPAGE, APP_ID and VERSION.
;
; Written for NSIS 3; not yet run (see docs/windows.md).

Unicode true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!ifndef STAGE
  !error "Give the staged program folder: /DSTAGE=<folder>"
!endif
!ifndef PUBLISHED
  !error "Give the configured build's published.nsh: /DPUBLISHED=<file>"
!endif
!include "${PUBLISHED}"

!define APP_NAME "淘宝Quorvix"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvix"

Name "${APP_NAME}"
OutFile "quorvix-${VERSION}-setup.exe"
InstallDir "$LOCALAPPDATA\Programs\Quorvix"
InstallDirRegKey HKCU "Software\Quorvix" "InstallDir"

!include "MUI2.nsh"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Section "Quorvix"
  ; Shortcuts and uninstall entry belong to this user only.
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  ; quorvix.exe, quorvix_webengine.dll, the Qt DLLs, QtWebEngineProcess.exe, resources\,
  ; translations\ and the plugin folders, as windeployqt left them.
  File /r "${STAGE}\*.*"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "Software\Quorvix" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quorvix.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  CreateDirectory "$SMPROGRAMS\${APP_NAME}"
  CreateShortcut "$SMPROGRAMS\${APP_NAME}\${APP_NAME}.lnk" "$INSTDIR\quorvix.exe"
  CreateShortcut "$DESKTOP\${APP_NAME}.lnk" "$INSTDIR\quorvix.exe"
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$DESKTOP\${APP_NAME}.lnk"
  RMDir /r "$SMPROGRAMS\${APP_NAME}"
  ; The program's files go; config.ini beside it (the user's settings) and the work folder
  ; C:\Quorvix stay.
  Rename "$INSTDIR\config.ini" "$TEMP\quorvix-config.ini"
  RMDir /r "$INSTDIR"
  CreateDirectory "$INSTDIR"
  Rename "$TEMP\quorvix-config.ini" "$INSTDIR\config.ini"
  RMDir "$INSTDIR" ; gone unless the settings were kept there
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Quorvix"
SectionEnd
