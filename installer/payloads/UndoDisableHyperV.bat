@echo off
setlocal ENABLEEXTENSIONS

rem UndoDisableHyperV.bat: see the explanation printed below, or run it without arguments.
rem Quiet mode, as the Corvel installer runs it: UndoDisableHyperV.bat /q
rem (no warning, no pauses and no waiting before each action).
rem Every tool runs from the Windows system folder by its full path, so that a file
rem of the same name in the current folder can never run in its place.

rem The version is the fourth and fifth field of ver's output: 10.0 on Windows 10 and 11.
rem ver runs inside this cmd.exe and its output goes through a file beside the script: a for /f
rem over a command would start another cmd.exe without /d, which runs the user's AutoRun.
rem Run by hand from a folder that cannot be written (a share, a DVD), the file goes to the
rem user's temporary folder instead.
set "WINVER="
set "VERFILE=%~dp0ver.txt"
ver 2>nul >"%VERFILE%"
for /f "usebackq tokens=4-5 delims=. " %%i in ("%VERFILE%") do set WINVER=%%i.%%j
if not defined WINVER set "VERFILE=%TEMP%\CorvelHyperV-ver-%RANDOM%.txt"
if not defined WINVER ver 2>nul >"%VERFILE%"
if not defined WINVER for /f "usebackq tokens=4-5 delims=. " %%i in ("%VERFILE%") do set WINVER=%%i.%%j
rem Only a file this script could read is its own to remove.
if defined WINVER del "%VERFILE%" 2>nul
if not "%WINVER%" == "10.0" (
    echo This system is not running Windows 10 or higher. Hyper-V generally does not need to be enabled on these systems.
    if not "%1" == "/q" pause
    exit
)

rem Changing the boot configuration and Windows features needs administrator rights.
rem fltmc answers only an administrator and needs no service (net session needs the Server
rem service). Stopping here is a failure: the exit code tells the installer so.
"%SystemRoot%\System32\fltmc.exe" >nul 2>&1
if %ERRORLEVEL% NEQ 0 (
    echo This script must be run as administrator. Right-click it, and click "Open as administrator".
    if not "%1" == "/q" pause
    exit 1
)

if not "%1" == "/q" (
    echo WARNING: Please read this entire message before proceeding, or you may unintentionally lock yourself out of your system!
    echo NOTE: To exit this script, press Ctrl+C, then answer "Y" when asked if you want to terminate a batch job.
    echo.
    echo This script mostly undoes what DisableHyperV.bat changed.
    echo It turns Hyper-V on again and re-enables these Windows security features:
    echo   - Memory Integrity
    echo   - Virtualization-based security
    echo   - System Guard Secure Launch
    echo   - Windows Hypervisor Platform
    echo.
    echo At the next start, Windows may show the BitLocker recovery screen
    echo and ask for your BitLocker recovery key.
    echo.
    echo VirtualBox, and Corvel running in it, will be slower afterwards.
    echo.
    echo Before you go on, make sure that:
    echo   - you can get to your BitLocker recovery key, if this device uses BitLocker;
    echo   - you do not need high performance in Corvel or VirtualBox.
    echo.
    echo This script cannot change settings that Group Policy, Intune or App Control
    echo enforce, and it cannot turn off Credential Guard where Credential Guard
    echo was enabled with UEFI lock.
    echo It does not re-enable Credential Guard.
    echo.
    pause
    echo.
    echo FINAL CONFIRMATION: Are you sure you want to enable Hyper-V-related security features?
    echo.
    pause
    echo OK, enabling security features.
)

echo =========================================================================
echo -------------------------------------------------------------------------
echo =========================================================================
echo Setting "hypervisorlaunchtype" in Boot Configuration Data to "off", then to "auto", by running:
echo     bcdedit /set hypervisorlaunchtype off
echo     bcdedit /set hypervisorlaunchtype auto
if not "%1" == "/q" "%SystemRoot%\System32\timeout.exe" 10 /nobreak
"%SystemRoot%\System32\bcdedit.exe" /set hypervisorlaunchtype off
"%SystemRoot%\System32\bcdedit.exe" /set hypervisorlaunchtype auto
echo.

echo =========================================================================
echo -------------------------------------------------------------------------
echo =========================================================================
echo Installing Windows Hypervisor Platform, by running:
echo     dism /Online /Enable-Feature:HypervisorPlatform /NoRestart
if not "%1" == "/q" "%SystemRoot%\System32\timeout.exe" 10 /nobreak
"%SystemRoot%\System32\dism.exe" /Online /Enable-Feature:HypervisorPlatform /NoRestart
echo.

echo =========================================================================
echo -------------------------------------------------------------------------
echo =========================================================================
echo Installing Virtual Machine Platform, by running:
echo     dism /Online /Enable-Feature:VirtualMachinePlatform /NoRestart
if not "%1" == "/q" "%SystemRoot%\System32\timeout.exe" 10 /nobreak
"%SystemRoot%\System32\dism.exe" /Online /Enable-Feature:VirtualMachinePlatform /NoRestart
echo.

echo =========================================================================
echo -------------------------------------------------------------------------
echo =========================================================================
echo Enabling Memory Integrity, by running:
echo     reg add HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\DeviceGuard\Scenarios\HypervisorEnforcedCodeIntegrity
echo         /v Enabled /t REG_DWORD /d 1 /f
echo     reg add HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\DeviceGuard\Scenarios\HypervisorEnforcedCodeIntegrity
echo         /v WasEnabledBy /t REG_DWORD /d 2 /f
if not "%1" == "/q" "%SystemRoot%\System32\timeout.exe" 10 /nobreak
"%SystemRoot%\System32\reg.exe" add HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\DeviceGuard\Scenarios\HypervisorEnforcedCodeIntegrity /v Enabled /t REG_DWORD /d 1 /f
"%SystemRoot%\System32\reg.exe" add HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\DeviceGuard\Scenarios\HypervisorEnforcedCodeIntegrity /v WasEnabledBy /t REG_DWORD /d 2 /f
echo.

echo =========================================================================
echo -------------------------------------------------------------------------
echo =========================================================================
echo Enabling Virtualization-Based Security in the registry, by running:
echo     reg add HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\DeviceGuard
echo         /v EnableVirtualizationBasedSecurity /t REG_DWORD /d 1 /f
if not "%1" == "/q" "%SystemRoot%\System32\timeout.exe" 10 /nobreak
"%SystemRoot%\System32\reg.exe" add HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\DeviceGuard /v EnableVirtualizationBasedSecurity /t REG_DWORD /d 1 /f
echo.

echo =========================================================================
echo -------------------------------------------------------------------------
echo =========================================================================
echo Enabling System Guard Secure Launch, by running:
echo     reg add HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\DeviceGuard\Scenarios\SystemGuard
echo         /v Enabled /t REG_DWORD /d 1 /f
if not "%1" == "/q" "%SystemRoot%\System32\timeout.exe" 10 /nobreak
"%SystemRoot%\System32\reg.exe" add HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\DeviceGuard\Scenarios\SystemGuard /v Enabled /t REG_DWORD /d 1 /f
echo.

echo =========================================================================
echo -------------------------------------------------------------------------
echo =========================================================================
echo All done. Hyper-V-related security features should now be enabled.
echo Reboot your system for the above changes to take effect.
if not "%1" == "/q" pause
