<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="en">
<context>
    <name>AuthNotifier</name>
    <message>
        <source>Signed out, but some sign-in data could not be removed from this device.</source>
        <translation>Sesión cerrada, pero algunos datos de acceso no se pudieron borrar de este equipo.</translation>
    </message>
</context>
<context>
    <name>AuthValidators</name>
    <message>
        <source>Enter your email</source>
        <translation>Ingresa tu correo</translation>
    </message>
    <message>
        <source>Invalid email</source>
        <translation>Correo no válido</translation>
    </message>
    <message>
        <source>Enter your password</source>
        <translation>Ingresa tu contraseña</translation>
    </message>
    <message>
        <source>Enter a password</source>
        <translation>Ingresa una contraseña</translation>
    </message>
    <message>
        <source>Minimum 8 characters</source>
        <translation>Mínimo 8 caracteres</translation>
    </message>
    <message>
        <source>Passwords don&apos;t match</source>
        <translation>Las contraseñas no coinciden</translation>
    </message>
    <message>
        <source>Enter the 6 digits</source>
        <translation>Ingresa los 6 dígitos</translation>
    </message>
</context>
<context>
    <name>BandwidthScreen</name>
    <message>
        <source>Data usage</source>
        <translation>Uso de datos</translation>
    </message>
    <message>
        <source>Error loading data</source>
        <translation>Error al cargar datos</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Reintentar</translation>
    </message>
    <message>
        <source>You haven&apos;t used any data yet. Once you connect to the VPN, your usage will show up here.</source>
        <translation>Todavía no has usado datos. Cuando te conectes a la VPN, tu consumo aparecerá aquí.</translation>
    </message>
    <message>
        <source>Period</source>
        <translation>Período</translation>
    </message>
    <message>
        <source>Data used</source>
        <translation>Datos usados</translation>
    </message>
    <message>
        <source>Data limit</source>
        <translation>Límite de datos</translation>
    </message>
    <message>
        <source>Current speed</source>
        <translation>Velocidad actual</translation>
    </message>
    <message>
        <source>Unlimited</source>
        <translation>Ilimitada</translation>
    </message>
    <message>
        <source>Days remaining</source>
        <translation>Días restantes</translation>
    </message>
    <message>
        <source>Projected usage</source>
        <translation>Uso proyectado</translation>
    </message>
</context>
<context>
    <name>ConnectionStatusLook</name>
    <message>
        <source>Connect</source>
        <translation>Conectar</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Conectado</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Conectando</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Conectando...</translation>
    </message>
    <message>
        <source>Connected — only apps that use the system proxy</source>
        <translation>Conectado — solo las apps que usan el proxy del sistema</translation>
    </message>
    <message>
        <source>Connection failed</source>
        <translation>Error de conexión</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Desconectar</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Desconectado</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>Desconectando...</translation>
    </message>
    <message>
        <source>Negotiating protocol...</source>
        <translation>Negociando protocolo...</translation>
    </message>
    <message>
        <source>No signal</source>
        <translation>Sin señal</translation>
    </message>
    <message>
        <source>No signal — retrying…</source>
        <translation>Sin señal — reintentando…</translation>
    </message>
    <message>
        <source>Reconnecting</source>
        <translation>Reconectando</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>Reconectando...</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Reintentar</translation>
    </message>
</context>
<context>
    <name>ConnectScreen</name>
    <message>
        <source>Internet is blocked by the kill switch until the VPN connects.</source>
        <translation>El kill switch bloquea internet hasta que la VPN se conecte.</translation>
    </message>
    <message>
        <source>Release the block</source>
        <translation>Quitar el bloqueo</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Descarga</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>Subida</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Tiempo</translation>
    </message>
</context>
<context>
    <name>DeviceCard</name>
    <message>
        <source>Connected</source>
        <translation>Conectado</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Sin conexión</translation>
    </message>
    <message>
        <source>Connected to %1</source>
        <translation>Conectado a %1</translation>
    </message>
    <message>
        <source>Delete %1</source>
        <translation>Eliminar %1</translation>
    </message>
</context>
<context>
    <name>DevicesScreen</name>
    <message>
        <source>Devices</source>
        <translation>Dispositivos</translation>
    </message>
    <message>
        <source>No registered devices</source>
        <translation>No hay dispositivos registrados</translation>
    </message>
    <message>
        <source>Delete device</source>
        <translation>Eliminar dispositivo</translation>
    </message>
    <message>
        <source>Delete &quot;%1&quot;? If connected, it will be disconnected.</source>
        <translation>¿Eliminar &quot;%1&quot;? Si está conectado, se desconectará.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Eliminar</translation>
    </message>
    <message>
        <source>Device removed</source>
        <translation>Dispositivo eliminado</translation>
    </message>
</context>
<context>
    <name>ErrorView</name>
    <message>
        <source>Retry</source>
        <translation>Reintentar</translation>
    </message>
</context>
<context>
    <name>ForgotPasswordScreen</name>
    <message>
        <source>Recover password</source>
        <translation>Recuperar contraseña</translation>
    </message>
    <message>
        <source>Enter your email and we&apos;ll send you instructions to reset your password.</source>
        <translation>Ingresa tu correo y te enviaremos instrucciones para restablecer tu contraseña.</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>Correo electrónico</translation>
    </message>
    <message>
        <source>Send instructions</source>
        <translation>Enviar instrucciones</translation>
    </message>
    <message>
        <source>Email sent</source>
        <translation>Correo enviado</translation>
    </message>
    <message>
        <source>If the email is registered, you&apos;ll receive instructions to reset your password.</source>
        <translation>Si el correo está registrado, recibirás instrucciones para restablecer tu contraseña.</translation>
    </message>
    <message>
        <source>Back to login</source>
        <translation>Volver al login</translation>
    </message>
</context>
<context>
    <name>LoginForm</name>
    <message>
        <source>Email</source>
        <translation>Correo electrónico</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Contraseña</translation>
    </message>
    <message>
        <source>Show password</source>
        <translation>Mostrar contraseña</translation>
    </message>
    <message>
        <source>Hide password</source>
        <translation>Ocultar contraseña</translation>
    </message>
    <message>
        <source>Log in</source>
        <translation>Iniciar sesión</translation>
    </message>
</context>
<context>
    <name>LoginScreen</name>
    <message>
        <source>Signing in...</source>
        <translation>Iniciando sesión...</translation>
    </message>
    <message>
        <source>Browse free and secure</source>
        <translation>Navega libre y seguro</translation>
    </message>
    <message>
        <source>Forgot your password?</source>
        <translation>¿Olvidaste tu contraseña?</translation>
    </message>
    <message>
        <source>Don&apos;t have an account? </source>
        <translation>¿No tienes cuenta? </translation>
    </message>
    <message>
        <source>Sign up</source>
        <translation>Regístrate</translation>
    </message>
    <message>
        <source>I have a voucher code</source>
        <translation>Tengo un código de voucher</translation>
    </message>
</context>
<context>
    <name>MainShell</name>
    <message>
        <source>VPN</source>
        <translation>VPN</translation>
    </message>
    <message>
        <source>Servers</source>
        <translation>Servidores</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Cuenta</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
</context>
<context>
    <name>ManualPaymentScreen</name>
    <message>
        <source>Manual payment</source>
        <translation>Pago manual</translation>
    </message>
    <message>
        <source>Processing...</source>
        <translation>Procesando...</translation>
    </message>
    <message>
        <source>Select your payment method</source>
        <translation>Selecciona tu método de pago</translation>
    </message>
    <message>
        <source>An administrator will manually verify your payment.</source>
        <translation>Un administrador verificará tu pago manualmente.</translation>
    </message>
    <message>
        <source>Request payment instructions</source>
        <translation>Solicitar instrucciones de pago</translation>
    </message>
    <message>
        <source>Payment instructions</source>
        <translation>Instrucciones de pago</translation>
    </message>
    <message>
        <source>Include the reference in your payment so we can identify it.</source>
        <translation>Incluye la referencia en tu pago para que podamos identificarlo.</translation>
    </message>
    <message>
        <source>Upload proof</source>
        <translation>Subir comprobante</translation>
    </message>
    <message>
        <source>Payment status</source>
        <translation>Estado de tu pago</translation>
    </message>
</context>
<context>
    <name>PaymentStatus</name>
    <message>
        <source>Pending</source>
        <translation>Pendiente</translation>
    </message>
    <message>
        <source>In review</source>
        <translation>En revisión</translation>
    </message>
    <message>
        <source>Verified</source>
        <translation>Verificado</translation>
    </message>
    <message>
        <source>Rejected</source>
        <translation>Rechazado</translation>
    </message>
</context>
<context>
    <name>PlaceholderScreen</name>
    <message>
        <source>This screen is not available yet.</source>
        <translation>Esta pantalla aún no está disponible.</translation>
    </message>
</context>
<context>
    <name>PlanLabels</name>
    <message>
        <source>%1 device</source>
        <translation>%1 dispositivo</translation>
    </message>
    <message>
        <source>%1 devices</source>
        <translation>%1 dispositivos</translation>
    </message>
    <message>
        <source>%1 max</source>
        <translation>%1 máximo</translation>
    </message>
    <message>
        <source>Unlimited</source>
        <translation>Ilimitada</translation>
    </message>
    <message>
        <source>Unlimited speed</source>
        <translation>Velocidad ilimitada</translation>
    </message>
    <message>
        <source>mo</source>
        <translation>mes</translation>
    </message>
    <message>
        <source>Unlimited data</source>
        <translation>Datos ilimitados</translation>
    </message>
    <message>
        <source> /mo</source>
        <translation> /mes</translation>
    </message>
    <message>
        <source>Split Tunnel</source>
        <translation>Túnel dividido</translation>
    </message>
</context>
<context>
    <name>PlansScreen</name>
    <message>
        <source>Select %1</source>
        <translation>Seleccionar %1</translation>
    </message>
    <message>
        <source>Plans</source>
        <translation>Planes</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Seleccionar</translation>
    </message>
</context>
<context>
    <name>RedeemScreen</name>
    <message>
        <source>Redeem code</source>
        <translation>Canjear código</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>Redeeming code...</source>
        <translation>Canjeando código...</translation>
    </message>
    <message>
        <source>Redeem your code</source>
        <translation>Canjea tu código</translation>
    </message>
    <message>
        <source>Enter the voucher code you received to activate your VPN subscription.</source>
        <translation>Ingresa el código de voucher que recibiste para activar tu suscripción VPN.</translation>
    </message>
    <message>
        <source>Format: VORER-XXXX-XXXX-XXXX</source>
        <translation>Formato: VORER-XXXX-XXXX-XXXX</translation>
    </message>
</context>
<context>
    <name>RedeemSuccess</name>
    <message>
        <source>Code redeemed!</source>
        <translation>¡Código canjeado!</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Duración</translation>
    </message>
    <message>
        <source>Active until</source>
        <translation>Activo hasta</translation>
    </message>
    <message>
        <source>You can now connect to LumoraVPN</source>
        <translation>Ya puedes conectarte a LumoraVPN</translation>
    </message>
    <message>
        <source>Start browsing</source>
        <translation>Comenzar a navegar</translation>
    </message>
</context>
<context>
    <name>RegisterScreen</name>
    <message>
        <source>Sign up</source>
        <translation>Crear cuenta</translation>
    </message>
    <message>
        <source>Creating your account...</source>
        <translation>Creando tu cuenta...</translation>
    </message>
    <message>
        <source>Join LumoraVPN</source>
        <translation>Únete a LumoraVPN</translation>
    </message>
    <message>
        <source>Create your account to browse free and secure.</source>
        <translation>Crea tu cuenta para navegar libre y seguro.</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>Correo electrónico</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Contraseña</translation>
    </message>
    <message>
        <source>Show password</source>
        <translation>Mostrar contraseña</translation>
    </message>
    <message>
        <source>Hide password</source>
        <translation>Ocultar contraseña</translation>
    </message>
    <message>
        <source>Confirm password</source>
        <translation>Confirmar contraseña</translation>
    </message>
    <message>
        <source>Referral code (optional)</source>
        <translation>Código de referido (opcional)</translation>
    </message>
    <message>
        <source>Already have an account? </source>
        <translation>¿Ya tienes cuenta? </translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>Inicia sesión</translation>
    </message>
    <message>
        <source>Account created. Check your email to verify it.</source>
        <translation>Cuenta creada. Revisa tu correo para verificarla.</translation>
    </message>
</context>
<context>
    <name>RouteTitles</name>
    <message>
        <source>Connect</source>
        <translation>Conectar</translation>
    </message>
    <message>
        <source>Servers</source>
        <translation>Servidores</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Cuenta</translation>
    </message>
    <message>
        <source>Plans</source>
        <translation>Planes</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Dispositivos</translation>
    </message>
    <message>
        <source>Data usage</source>
        <translation>Uso de datos</translation>
    </message>
    <message>
        <source>Manual payment</source>
        <translation>Pago manual</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
    <message>
        <source>Management</source>
        <translation>Gestión</translation>
    </message>
    <message>
        <source>Client</source>
        <translation>Cliente</translation>
    </message>
    <message>
        <source>Log in</source>
        <translation>Iniciar sesión</translation>
    </message>
    <message>
        <source>Sign up</source>
        <translation>Crear cuenta</translation>
    </message>
    <message>
        <source>Recover password</source>
        <translation>Recuperar contraseña</translation>
    </message>
    <message>
        <source>Redeem voucher</source>
        <translation>Canjear voucher</translation>
    </message>
</context>
<context>
    <name>ScreenHeader</name>
    <message>
        <source>Back</source>
        <translation>Atrás</translation>
    </message>
</context>
<context>
    <name>ServerCard</name>
    <message>
        <source>load %1</source>
        <translation>carga %1</translation>
    </message>
    <message>
        <source>Online</source>
        <translation>En línea</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Desconectado</translation>
    </message>
</context>
<context>
    <name>ServerListScreen</name>
    <message>
        <source>Servers</source>
        <translation>Servidores</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Actualizar</translation>
    </message>
    <message>
        <source>No servers available</source>
        <translation>No hay servidores disponibles</translation>
    </message>
    <message>
        <source>Server: %1</source>
        <translation>Servidor: %1</translation>
    </message>
</context>
<context>
    <name>ServerSelector</name>
    <message>
        <source>Best server</source>
        <translation>Mejor servidor</translation>
    </message>
</context>
<context>
    <name>SettingsScreen</name>
    <message>
        <source>Allow local network</source>
        <translation>Permitir red local</translation>
    </message>
    <message>
        <source>Printers and shared folders on a private network stay reachable outside the VPN</source>
        <translation>Impresoras y carpetas compartidas de una red privada siguen accesibles fuera de la VPN</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Activado</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Desactivado</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Idioma</translation>
    </message>
    <message>
        <source>System</source>
        <translation>Sistema</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Claro</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Oscuro</translation>
    </message>
    <message>
        <source>Appearance</source>
        <translation>Apariencia</translation>
    </message>
    <message>
        <source>Block internet if the VPN disconnects</source>
        <translation>Bloquea internet si la VPN se desconecta</translation>
    </message>
    <message>
        <source>Auto-connect</source>
        <translation>Auto-conectar</translation>
    </message>
    <message>
        <source>Auto-connect on untrusted WiFi networks</source>
        <translation>Conecta automáticamente en redes WiFi no confiables</translation>
    </message>
    <message>
        <source>Split Tunnel</source>
        <translation>Túnel dividido</translation>
    </message>
    <message>
        <source>%1 app(s) excluded</source>
        <translation>%1 app(s) excluida(s)</translation>
    </message>
    <message>
        <source>All apps use the VPN</source>
        <translation>Todas las apps usan la VPN</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Información</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Versión</translation>
    </message>
    <message>
        <source>Terms of Service</source>
        <translation>Términos de servicio</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>Política de privacidad</translation>
    </message>
    <message>
        <source>Verified No-Log Policy</source>
        <translation>No-Log Policy verificada</translation>
    </message>
    <message>
        <source>Export logs</source>
        <translation>Exportar registros</translation>
    </message>
    <message>
        <source>Save the app&apos;s logs and a system summary to send to support</source>
        <translation>Guarda los registros de la app y un resumen del sistema para enviarlos a soporte</translation>
    </message>
    <message>
        <source>Logs saved to %1</source>
        <translation>Registros guardados en %1</translation>
    </message>
    <message>
        <source>The logs could not be saved: %1</source>
        <translation>No se pudieron guardar los registros: %1</translation>
    </message>
    <message>
        <source>Text files (*.txt)</source>
        <translation>Archivos de texto (*.txt)</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Cuenta</translation>
    </message>
    <message>
        <source>Log out</source>
        <translation>Cerrar sesión</translation>
    </message>
    <message>
        <source>Excluded apps will not go through the VPN. This is useful for banking or local streaming apps.

Full configuration coming soon.</source>
        <translation>Las apps excluidas no pasarán por la VPN. Esto es útil para apps bancarias o de streaming local.

La configuración completa estará disponible próximamente.</translation>
    </message>
    <message>
        <source>Got it</source>
        <translation>Entendido</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>ThrottleBanner</name>
    <message>
        <source>Speed reduced</source>
        <translation>Velocidad reducida</translation>
    </message>
    <message>
        <source>Your speed was reduced to %1 Mbps. Upgrade your plan for unlimited browsing.</source>
        <translation>Tu velocidad se redujo a %1 Mbps. Mejora tu plan para navegación sin límites.</translation>
    </message>
    <message>
        <source>Your speed was reduced. Upgrade your plan.</source>
        <translation>Tu velocidad fue reducida. Mejora tu plan.</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>Mejorar</translation>
    </message>
</context>
<context>
    <name>SubscriptionScreen</name>
    <message>
        <source>Account</source>
        <translation>Cuenta</translation>
    </message>
    <message>
        <source>Log out</source>
        <translation>Cerrar sesión</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Reintentar</translation>
    </message>
    <message>
        <source>Sign out</source>
        <translation>Cerrar sesión</translation>
    </message>
    <message>
        <source>No active subscription</source>
        <translation>Sin suscripción activa</translation>
    </message>
    <message>
        <source>Activate a plan or redeem a voucher to connect.</source>
        <translation>Activa un plan o canjea un voucher para conectarte.</translation>
    </message>
    <message>
        <source>View plans</source>
        <translation>Ver planes</translation>
    </message>
    <message>
        <source>Change plan</source>
        <translation>Cambiar plan</translation>
    </message>
</context>
<context>
    <name>TunnelServiceKillSwitch</name>
    <message>
        <source>The LumoraVPN tunnel service is not installed. Install the LumoraVPN package again.</source>
        <translation>El servicio de túnel de LumoraVPN no está instalado. Vuelve a instalar el paquete de LumoraVPN.</translation>
    </message>
    <message>
        <source>You are not authorized to block traffic outside the VPN on this computer.</source>
        <translation>No tienes autorización para bloquear el tráfico fuera de la VPN en este equipo.</translation>
    </message>
    <message>
        <source>Another user of this computer turned the kill switch on.</source>
        <translation>Otro usuario de este equipo activó el kill switch.</translation>
    </message>
    <message>
        <source>The kill switch could not be changed.</source>
        <translation>No se pudo cambiar el kill switch.</translation>
    </message>
</context>
<context>
    <name>TunnelServicePlugin</name>
    <message>
        <source>The LumoraVPN tunnel service is not installed. Install the LumoraVPN package again.</source>
        <translation>El servicio de túnel de LumoraVPN no está instalado. Vuelve a instalar el paquete de LumoraVPN.</translation>
    </message>
    <message>
        <source>The LumoraVPN tunnel service stopped and the tunnel went down.</source>
        <translation>El servicio de túnel de LumoraVPN se detuvo y el túnel se cayó.</translation>
    </message>
    <message>
        <source>You are not authorized to connect the VPN on this computer.</source>
        <translation>No tienes autorización para conectar la VPN en este equipo.</translation>
    </message>
    <message>
        <source>Another user of this computer is connected to the VPN.</source>
        <translation>Otro usuario de este equipo está conectado a la VPN.</translation>
    </message>
    <message>
        <source>This computer&apos;s tunnel service refused the server&apos;s AmneziaWG settings.</source>
        <translation>El servicio de túnel de este equipo rechazó los parámetros AmneziaWG del servidor.</translation>
    </message>
    <message>
        <source>This computer&apos;s tunnel service cannot obfuscate the connection. Install the LumoraVPN package again.</source>
        <translation>El servicio de túnel de este equipo no puede ofuscar la conexión. Vuelve a instalar el paquete de LumoraVPN.</translation>
    </message>
</context>
<context>
    <name>WireGuardTunnelPlugin</name>
    <message>
        <source>This computer cannot obfuscate the connection.</source>
        <translation>Este equipo no puede ofuscar la conexión.</translation>
    </message>
</context>
<context>
    <name>TunnelServiceVless</name>
    <message>
        <source>You are not authorized to connect the VPN on this computer.</source>
        <translation>No tienes autorización para conectar la VPN en este equipo.</translation>
    </message>
    <message>
        <source>Another user of this computer is connected to the VPN.</source>
        <translation>Otro usuario de este equipo está conectado a la VPN.</translation>
    </message>
    <message>
        <source>The LumoraVPN tunnel service stopped and the tunnel went down.</source>
        <translation>El servicio de túnel de LumoraVPN se detuvo y el túnel se cayó.</translation>
    </message>
</context>
<context>
    <name>TwoFactorDialog</name>
    <message>
        <source>Two-step verification</source>
        <translation>Verificación en dos pasos</translation>
    </message>
    <message>
        <source>Enter the 6-digit code from your authenticator app.</source>
        <translation>Ingresa el código de 6 dígitos de tu app de autenticación.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Verify</source>
        <translation>Verificar</translation>
    </message>
</context>
<context>
    <name>VoucherInput</name>
    <message>
        <source>Voucher code</source>
        <translation>Código de voucher</translation>
    </message>
    <message>
        <source>Redeem code</source>
        <translation>Canjear código</translation>
    </message>
</context>
<context>
    <name>VoucherValidator</name>
    <message>
        <source>Enter a code</source>
        <translation>Ingresa un código</translation>
    </message>
    <message>
        <source>Incomplete code</source>
        <translation>Código incompleto</translation>
    </message>
</context>
<context>
    <name>lumora::ManualPaymentController</name>
    <message>
        <source>Bank transfer (Zelle)</source>
        <translation>Transferencia bancaria (Zelle)</translation>
    </message>
    <message>
        <source>Cryptocurrency</source>
        <translation>Criptomonedas</translation>
    </message>
    <message>
        <source>Cash</source>
        <translation>Efectivo</translation>
    </message>
    <message>
        <source>Other method</source>
        <translation>Otro método</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>Monto</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Estado</translation>
    </message>
    <message>
        <source>Bank</source>
        <translation>Banco</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Cuenta</translation>
    </message>
    <message>
        <source>Reference</source>
        <translation>Referencia</translation>
    </message>
    <message>
        <source>Expires</source>
        <translation>Expira</translation>
    </message>
    <message>
        <source>Select a payment proof</source>
        <translation>Selecciona un comprobante de pago</translation>
    </message>
</context>
<context>
    <name>lumora::RedeemController</name>
    <message>
        <source>%1 days</source>
        <translation>%1 días</translation>
    </message>
    <message>
        <source>Sign in first to redeem this code.</source>
        <translation>Inicia sesión para canjear este código.</translation>
    </message>
</context>
<context>
    <name>lumora::SubscriptionController</name>
    <message>
        <source>Active</source>
        <translation>Activo</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Dispositivos</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Velocidad</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Datos</translation>
    </message>
    <message>
        <source>Expires</source>
        <translation>Vence</translation>
    </message>
    <message>
        <source>Redeem voucher</source>
        <translation>Canjear voucher</translation>
    </message>
    <message>
        <source>Data usage</source>
        <translation>Uso de datos</translation>
    </message>
    <message>
        <source>Manual payment</source>
        <translation>Pago manual</translation>
    </message>
    <message>
        <source>Zelle, Wise, cash, crypto</source>
        <translation>Zelle, Wise, efectivo, crypto</translation>
    </message>
</context>
</TS>
