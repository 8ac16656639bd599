; The Windows installer (make package-windows, scripts/package-windows), built by Debian's makensis:
;
;   makensis -DSETTINGS=BUILD/installer.nsh -DSTAGE=FOLDER -DICON=ICO -DOUTFILE=SETUP.exe
;            packaging/duoglance.nsi
;
; SETTINGS (made by the build from packaging/installer.nsh.in) defines VERSION, PUBLISHER, HOME
; and COPYRIGHT.
; STAGE holds what the zip holds: duoglance.exe, duoglance-cli.exe, README.txt, COPYRIGHT.txt.
; Per user by default, with no elevation (%LOCALAPPDATA%\Programs\Duoglance, HKCU), elevated
; or not; run elevated, the options page offers all users (Program Files, HKLM).
; What it registers: a Start-menu shortcut, "Open with" for the image types (never their default
; handler), the entry in Installed apps, and on request the program folder on PATH. The
; uninstaller removes every file and key of that list and nothing else.
;
; Command line: /S silent; /ALLUSERS=0 or /ALLUSERS=1 (1 needs elevation); /PATH=1 puts
; duoglance-cli.exe on PATH; /D=FOLDER (last) the folder. The uninstaller takes /S.

Unicode true
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma
ManifestDPIAware true

!include "${SETTINGS}"
!include LogicLib.nsh
!include FileFunc.nsh
!include StrFunc.nsh
!include nsDialogs.nsh
!include MUI2.nsh
${StrStr}
${UnStrRep}

!define APP_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Duoglance"
!define CLASSES "Software\Classes"
!define APPLICATION "${CLASSES}\Applications\duoglance.exe"
!define PROGID "Duoglance.Image"
!define USER_ENVIRONMENT "Environment"
!define MACHINE_ENVIRONMENT "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"

Name "Duoglance ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Duoglance"
BrandingText "Duoglance ${VERSION}"
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1033 ProductName "Duoglance"
VIAddVersionKey /LANG=1033 ProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 FileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 FileDescription "Duoglance ${VERSION} installer"
VIAddVersionKey /LANG=1033 CompanyName "${PUBLISHER}"
VIAddVersionKey /LANG=1033 LegalCopyright "${COPYRIGHT}"

Var AllUsers      ; 1: for everyone (HKLM, Program Files); 0: for this user alone
Var Elevated      ; 1 when the installer runs with administrator rights
Var AddToPath     ; 1: the program folder goes on PATH
Var AllUsersBox
Var PathBox

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_WELCOME
Page custom OptionsPage OptionsPageLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; No "Run Duoglance" on the last page: started by an elevated installer, the window would be
; elevated too, and Explorer (not elevated) could not drop files onto it.
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The folder and registry root of the chosen scope. /D= and the directory page come after.
!macro UseScope
    ${If} $AllUsers == 1
        SetShellVarContext all
        StrCpy $INSTDIR "$PROGRAMFILES64\Duoglance"
    ${Else}
        SetShellVarContext current
        StrCpy $INSTDIR "$LOCALAPPDATA\Programs\Duoglance"
    ${EndIf}
!macroend

Function .onInit
    UserInfo::GetAccountType
    Pop $0
    StrCpy $Elevated 0
    ${If} $0 == "Admin"
        StrCpy $Elevated 1
    ${EndIf}
    StrCpy $AllUsers 0
    StrCpy $AddToPath 0
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/ALLUSERS=" $R1
    ${IfNot} ${Errors}
        StrCpy $AllUsers $R1
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/PATH=" $R1
    ${IfNot} ${Errors}
        StrCpy $AddToPath $R1
    ${EndIf}
    ${If} $AllUsers != 0
    ${AndIf} $AllUsers != 1
        MessageBox MB_ICONSTOP "/ALLUSERS= takes 0 or 1, not $AllUsers." /SD IDOK
        Abort
    ${EndIf}
    ${If} $AddToPath != 0
    ${AndIf} $AddToPath != 1
        MessageBox MB_ICONSTOP "/PATH= takes 0 or 1, not $AddToPath." /SD IDOK
        Abort
    ${EndIf}
    ${If} $AllUsers == 1
    ${AndIf} $Elevated == 0
        MessageBox MB_ICONSTOP "Installing for all users needs administrator rights: run the installer as administrator." /SD IDOK
        Abort
    ${EndIf}
    ; /D= names the folder: it wins over the scope's default.
    ; (InstallDir's default is the one of the current user, whose shell folders these are.)
    StrCpy $R2 $INSTDIR
    StrCpy $R3 "$LOCALAPPDATA\Programs\Duoglance"
    !insertmacro UseScope
    ${If} $R2 != $R3
        StrCpy $INSTDIR $R2
    ${EndIf}
FunctionEnd

Function OptionsPage
    !insertmacro MUI_HEADER_TEXT "Options" "Who uses Duoglance, and the command line on PATH."
    nsDialogs::Create 1018
    Pop $0
    ${NSD_CreateCheckbox} 0 0 100% 12u "Install for all users of this computer"
    Pop $AllUsersBox
    ${If} $AllUsers == 1
        ${NSD_Check} $AllUsersBox
    ${EndIf}
    ${If} $Elevated == 0
        EnableWindow $AllUsersBox 0
        ${NSD_CreateLabel} 12u 14u 100% 12u "(run the installer as administrator for this)"
        Pop $0
    ${EndIf}
    ${NSD_CreateCheckbox} 0 36u 100% 12u "Add duoglance-cli.exe to PATH (the command line)"
    Pop $PathBox
    ${If} $AddToPath == 1
        ${NSD_Check} $PathBox
    ${EndIf}
    nsDialogs::Show
FunctionEnd

Function OptionsPageLeave
    ${NSD_GetState} $AllUsersBox $0
    ${NSD_GetState} $PathBox $1
    StrCpy $AddToPath 0
    ${If} $1 == ${BST_CHECKED}
        StrCpy $AddToPath 1
    ${EndIf}
    ${If} $0 == ${BST_CHECKED}
        StrCpy $0 1
    ${Else}
        StrCpy $0 0
    ${EndIf}
    ${If} $0 != $AllUsers
        StrCpy $AllUsers $0
        !insertmacro UseScope
    ${EndIf}
FunctionEnd

; "Open with" for one extension: our ProgID among the type's OpenWithProgids and the type among
; the application's SupportedTypes. The type's default value (its default handler) stays.
!macro OpenWith EXT
    WriteRegNone SHCTX "${CLASSES}\${EXT}\OpenWithProgids" "${PROGID}"
    WriteRegStr SHCTX "${APPLICATION}\SupportedTypes" "${EXT}" ""
!macroend

!macro RemoveOpenWith EXT
    DeleteRegValue SHCTX "${CLASSES}\${EXT}\OpenWithProgids" "${PROGID}"
    DeleteRegKey /ifempty /ifnovalues SHCTX "${CLASSES}\${EXT}\OpenWithProgids"
    DeleteRegKey /ifempty /ifnovalues SHCTX "${CLASSES}\${EXT}"
!macroend

Section "Duoglance"
    SetOutPath "$INSTDIR"
    File "${STAGE}\duoglance.exe"
    File "${STAGE}\duoglance-cli.exe"
    File "${STAGE}\README.txt"
    File "${STAGE}\COPYRIGHT.txt"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortCut "$SMPROGRAMS\Duoglance.lnk" "$INSTDIR\duoglance.exe" "" \
        "$INSTDIR\duoglance.exe" 0 SW_SHOWNORMAL "" "Compares two images"

    ; Every selected file goes to the window as an argument of its own ("%1").
    StrCpy $0 '"$INSTDIR\duoglance.exe" "%1"'
    WriteRegStr SHCTX "${APPLICATION}" "FriendlyAppName" "Duoglance"
    WriteRegStr SHCTX "${APPLICATION}\DefaultIcon" "" '"$INSTDIR\duoglance.exe",0'
    WriteRegStr SHCTX "${APPLICATION}\shell\open\command" "" $0
    WriteRegStr SHCTX "${CLASSES}\${PROGID}" "" "Image (Duoglance)"
    WriteRegStr SHCTX "${CLASSES}\${PROGID}" "FriendlyTypeName" "Image (Duoglance)"
    WriteRegStr SHCTX "${CLASSES}\${PROGID}\DefaultIcon" "" '"$INSTDIR\duoglance.exe",0'
    WriteRegStr SHCTX "${CLASSES}\${PROGID}\shell\open" "FriendlyAppName" "Duoglance"
    WriteRegStr SHCTX "${CLASSES}\${PROGID}\shell\open\command" "" $0
    !insertmacro OpenWith ".png"
    !insertmacro OpenWith ".jpg"
    !insertmacro OpenWith ".jpeg"
    !insertmacro OpenWith ".bmp"
    !insertmacro OpenWith ".tga"

    ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
    WriteRegStr SHCTX "${APP_KEY}" "DisplayName" "Duoglance"
    WriteRegStr SHCTX "${APP_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${APP_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr SHCTX "${APP_KEY}" "DisplayIcon" '"$INSTDIR\duoglance.exe",0'
    WriteRegDWORD SHCTX "${APP_KEY}" "EstimatedSize" $1
    WriteRegStr SHCTX "${APP_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${APP_KEY}" "URLInfoAbout" "${HOME}"
    WriteRegStr SHCTX "${APP_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr SHCTX "${APP_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD SHCTX "${APP_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${APP_KEY}" "NoRepair" 1
    ${If} $AddToPath == 1
        Call AddToPath
    ${EndIf}
    ; Explorer reads the associations again.
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

; The environment key of the scope: $R8 the root's name for the message, and SHCTX is the root.
!macro EnvironmentKey RESULT
    ${If} $AllUsers == 1
        StrCpy ${RESULT} "${MACHINE_ENVIRONMENT}"
    ${Else}
        StrCpy ${RESULT} "${USER_ENVIRONMENT}"
    ${EndIf}
!macroend

; The program folder at the end of PATH, once. A PATH longer than an NSIS string would be cut
; when written back: it is left alone, and the user told.
Function AddToPath
    !insertmacro EnvironmentKey $R9
    ReadRegStr $R0 SHCTX $R9 "Path"
    StrLen $R1 $R0
    ${If} $R1 > 900
        MessageBox MB_ICONEXCLAMATION "PATH is too long to change safely; add $INSTDIR to it by hand for duoglance-cli.exe." /SD IDOK
        Return
    ${EndIf}
    ${StrStr} $R2 ";$R0;" ";$INSTDIR;"
    ${If} $R2 != ""
        Return  ; there already: not ours to take out later
    ${EndIf}
    ${If} $R0 == ""
        StrCpy $R0 "$INSTDIR"
    ${Else}
        StrCpy $R0 "$R0;$INSTDIR"
    ${EndIf}
    WriteRegExpandStr SHCTX $R9 "Path" $R0
    WriteRegDWORD SHCTX "${APP_KEY}" "AddedToPath" 1
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
FunctionEnd

Function un.onInit
    ; The scope is the one whose entry names this folder.
    ReadRegStr $0 HKLM "${APP_KEY}" "InstallLocation"
    StrCpy $AllUsers 0
    ${If} $0 == $INSTDIR
        StrCpy $AllUsers 1
        UserInfo::GetAccountType
        Pop $1
        ${If} $1 != "Admin"
            MessageBox MB_ICONSTOP "Duoglance is installed for all users: removing it needs administrator rights. Run the uninstaller as administrator." /SD IDOK
            Abort
        ${EndIf}
        SetShellVarContext all
    ${Else}
        SetShellVarContext current
    ${EndIf}
FunctionEnd

Function un.RemoveFromPath
    !insertmacro EnvironmentKey $R9
    ReadRegStr $R0 SHCTX $R9 "Path"
    StrLen $R1 $R0
    ${If} $R1 > 900
        MessageBox MB_ICONEXCLAMATION "PATH is too long to change safely; take $INSTDIR out of it by hand." /SD IDOK
        Return
    ${EndIf}
    ${UnStrRep} $R0 ";$R0;" ";$INSTDIR;" ";"
    ; Without the separators added above.
    StrCpy $R0 $R0 "" 1
    StrCpy $R0 $R0 -1
    ${If} $R0 == ""
        DeleteRegValue SHCTX $R9 "Path"
    ${Else}
        WriteRegExpandStr SHCTX $R9 "Path" $R0
    ${EndIf}
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
FunctionEnd

Section "Uninstall"
    ReadRegDWORD $0 SHCTX "${APP_KEY}" "AddedToPath"
    ${If} $0 == 1
        Call un.RemoveFromPath
    ${EndIf}
    Delete "$SMPROGRAMS\Duoglance.lnk"
    !insertmacro RemoveOpenWith ".png"
    !insertmacro RemoveOpenWith ".jpg"
    !insertmacro RemoveOpenWith ".jpeg"
    !insertmacro RemoveOpenWith ".bmp"
    !insertmacro RemoveOpenWith ".tga"
    DeleteRegKey SHCTX "${APPLICATION}"
    DeleteRegKey SHCTX "${CLASSES}\${PROGID}"
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
    Delete "$INSTDIR\duoglance.exe"
    Delete "$INSTDIR\duoglance-cli.exe"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\COPYRIGHT.txt"
    Delete "$INSTDIR\uninstall.exe"
    ; Only when empty: files the user put there stay, and so does their folder.
    RMDir "$INSTDIR"
    ; The entry in Installed apps goes last: an uninstall cut short can be run again from it.
    DeleteRegKey SHCTX "${APP_KEY}"
SectionEnd
