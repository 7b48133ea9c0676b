; The Windows installer: both programs into Program Files, a Start-menu entry, an entry under
; "Apps" with an uninstaller that takes away everything the program put on the machine.
; makensis -DVERSION=X.Y -DSTAGE=folder-with-the-files -DOUTFILE=setup.exe -DICON=program.ico \
;     installer.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!ifndef VERSION
    !error "VERSION is not set"
!endif
!ifndef STAGE
    !error "STAGE is not set"
!endif
!if ! /FileExists "${STAGE}/Pixelquetscher.exe"
    !error "${STAGE} holds no Pixelquetscher.exe"
!endif
!ifndef OUTFILE
    !define OUTFILE "pixelquetscher-${VERSION}-setup.exe"
!endif

!define NAME "Pixelquetscher"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Pixelquetscher"

Name "${NAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${NAME}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${NAME} ${VERSION}"

; The installer and the uninstaller show the program's own icon.
!ifdef ICON
    !define MUI_ICON "${ICON}"
    !define MUI_UNICON "${ICON}"
!endif
!include "MUI2.nsh"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"

Function .onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "Pixelquetscher"
    SetOutPath "$INSTDIR"
    File /r "${STAGE}/*"
    WriteUninstaller "$INSTDIR\Deinstallieren.exe"

    CreateShortCut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\Pixelquetscher.exe" "" \
        "$INSTDIR\Pixelquetscher.exe" 0 SW_SHOWNORMAL "" "Bilder eines Ordners verkleinern"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Pixelquetscher.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Deinstallieren.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Deinstallieren.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    Delete "$SMPROGRAMS\${NAME}.lnk"
    ; The program writes its Send-To shortcut and its settings for the user who runs it; the
    ; uninstaller removes those of the user who runs the uninstaller.
    SetShellVarContext current
    Delete "$SENDTO\${NAME}.lnk"
    RMDir /r "$APPDATA\${NAME}"
    SetShellVarContext all

    RMDir /r "$INSTDIR\licences"
    Delete "$INSTDIR\Pixelquetscher.exe"
    Delete "$INSTDIR\pixelquetscher-batch.exe"
    Delete "$INSTDIR\LIESMICH.txt"
    Delete "$INSTDIR\Deinstallieren.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
