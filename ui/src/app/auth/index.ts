// The sign-in state and its gates, for the shell and the other screens.
export { AuthProvider } from './AuthProvider';
export { useAuth, passwordStrength, authErrorText, type AuthState } from './authState';
export { SignInGate, EmailVerificationDialog } from './gates';
