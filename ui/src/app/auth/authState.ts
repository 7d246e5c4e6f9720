// The sign-in state that the whole page reads through `useAuth()`.
import type { PlatformUser } from '../../lib/cloud/platformClient';
import { createStateHolder } from '../stateHolder';

export interface AuthState {
  user: PlatformUser | null;
  isAuthenticated: boolean;
  isLoading: boolean;
  pendingReauth: boolean;
  isOffline: boolean;
  isDeveloper: boolean;
  signUp(email: string, password: string, confirmation: string): Promise<{ confirmationRequired: boolean }>;
  signIn(email: string, password: string): Promise<void>;
  /** Resolves false when the user declined the offline sign-out. */
  signOut(): Promise<boolean>;
  resendConfirmation(email: string): Promise<void>;
  requestPasswordOtp(email: string): Promise<{ emailHint: string; expiresIn: number }>;
  verifyPasswordOtp(email: string, code: string): Promise<void>;
  resetPasswordWithOtp(password: string, confirmation: string): Promise<void>;
  changePassword(password: string, confirmation: string): Promise<void>;
  clearPendingReauth(): void;
  /** Pushes the settings snapshot 2 s after the last call. */
  syncSettingsToCloud(): void;
}

export const AuthHolder = createStateHolder<AuthState>('AuthContext', 'useAuth must be used within an AuthProvider');

export const useAuth = AuthHolder.use;

export const MIN_PASSWORD_LENGTH = 8;
const PUNCTUATION = '!@#$%^&*(),.?":{}|<>';

/** The five strength checks and the rating they give. */
export function passwordStrength(password: string): { passed: number; rating: 'weak' | 'medium' | 'strong' } {
  const checks = [
    password.length >= MIN_PASSWORD_LENGTH,
    /[A-Z]/.test(password),
    /[a-z]/.test(password),
    /[0-9]/.test(password),
    [...password].some((c) => PUNCTUATION.includes(c)),
  ];
  const passed = checks.filter(Boolean).length;
  return { passed, rating: passed === 5 ? 'strong' : passed >= 3 ? 'medium' : 'weak' };
}

/** The catalogue key (or the error's own text) shown for a failed sign-in or sign-up. */
export function authErrorText(error: unknown): { key: string; text?: string; canResend?: boolean } {
  const e = (error ?? {}) as { code?: unknown; message?: unknown };
  const message = typeof e.message === 'string' ? e.message : '';
  const lower = message.toLowerCase();
  const code = String(e.code ?? '');
  if (/invalid|incorrect|credentials/.test(lower)) return { key: 'auth.errorInvalidCredentials' };
  if (code === '106' || lower.includes('confirmation')) return { key: 'auth.errorConfirmEmail', canResend: true };
  if (code === '105') return message ? { key: '', text: message } : { key: 'auth.errorValidation' };
  if (lower.includes('exists') || lower.includes('taken')) return { key: 'auth.errorAccountExists' };
  return message ? { key: '', text: message } : { key: 'auth.errorGeneric' };
}
